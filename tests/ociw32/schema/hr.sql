REM A human-resources schema: regions, countries, locations, departments, jobs, employees
REM and their job history, with keys, indexes, sequences, comments, a view and grants.

PROMPT creating REGIONS
CREATE TABLE regions
    ( region_id      NUMBER
       CONSTRAINT  region_id_nn NOT NULL
    , region_name    VARCHAR2(25)
    );

CREATE UNIQUE INDEX reg_id_pk
ON regions (region_id);

ALTER TABLE regions
ADD ( CONSTRAINT reg_id_pk
                 PRIMARY KEY (region_id)
    ) ;

CREATE TABLE countries
    ( country_id      CHAR(2)
       CONSTRAINT  country_id_nn NOT NULL
    , country_name    VARCHAR2(40)
    , region_id       NUMBER
    , CONSTRAINT     country_c_id_pk
                     PRIMARY KEY (country_id)
    ) ;

ALTER TABLE countries
ADD ( CONSTRAINT countr_reg_fk
                 FOREIGN KEY (region_id)
                  REFERENCES regions(region_id)
    ) ;

CREATE TABLE locations
    ( location_id    NUMBER(4)
    , street_address VARCHAR2(40)
    , postal_code    VARCHAR2(12)
    , city       VARCHAR2(30)
        CONSTRAINT     loc_city_nn  NOT NULL
    , state_province VARCHAR2(25)
    , country_id     CHAR(2)
    ) ;

CREATE UNIQUE INDEX loc_id_pk
ON locations (location_id) ;

ALTER TABLE locations
ADD ( CONSTRAINT loc_id_pk
                 PRIMARY KEY (location_id)
    , CONSTRAINT loc_c_id_fk
                 FOREIGN KEY (country_id)
                  REFERENCES countries(country_id)
    ) ;

CREATE SEQUENCE locations_seq
 START WITH     3300
 INCREMENT BY   100
 MAXVALUE       9900
 NOCACHE
 NOCYCLE;

CREATE TABLE departments
    ( department_id    NUMBER(4)
    , department_name  VARCHAR2(30)
        CONSTRAINT  dept_name_nn  NOT NULL
    , manager_id       NUMBER(6)
    , location_id      NUMBER(4)
    ) ;

CREATE UNIQUE INDEX dept_id_pk
ON departments (department_id) ;

ALTER TABLE departments
ADD ( CONSTRAINT dept_id_pk
                 PRIMARY KEY (department_id)
    , CONSTRAINT dept_loc_fk
                 FOREIGN KEY (location_id)
                  REFERENCES locations (location_id)
     ) ;

CREATE SEQUENCE departments_seq
 START WITH     280
 INCREMENT BY   10
 MAXVALUE       9990
 NOCACHE
 NOCYCLE;

CREATE TABLE jobs
    ( job_id         VARCHAR2(10)
    , job_title      VARCHAR2(35)
        CONSTRAINT     job_title_nn  NOT NULL
    , min_salary     NUMBER(6)
    , max_salary     NUMBER(6)
    ) ;

CREATE UNIQUE INDEX job_id_pk
ON jobs (job_id) ;

ALTER TABLE jobs
ADD ( CONSTRAINT job_id_pk
                 PRIMARY KEY(job_id)
    ) ;

CREATE TABLE employees
    ( employee_id    NUMBER(6)
    , first_name     VARCHAR2(20)
    , last_name      VARCHAR2(25)
         CONSTRAINT     emp_last_name_nn  NOT NULL
    , email          VARCHAR2(25)
        CONSTRAINT     emp_email_nn  NOT NULL
    , phone_number   VARCHAR2(20)
    , hire_date      DATE
        CONSTRAINT     emp_hire_date_nn  NOT NULL
    , job_id         VARCHAR2(10)
        CONSTRAINT     emp_job_nn  NOT NULL
    , salary         NUMBER(8,2)
    , commission_pct NUMBER(2,2)
    , manager_id     NUMBER(6)
    , department_id  NUMBER(4)
    , CONSTRAINT     emp_salary_min
                     CHECK (salary > 0)
    , CONSTRAINT     emp_email_uk
                     UNIQUE (email)
    ) ;

CREATE UNIQUE INDEX emp_emp_id_pk
ON employees (employee_id) ;

ALTER TABLE employees
ADD ( CONSTRAINT     emp_emp_id_pk
                     PRIMARY KEY (employee_id)
    , CONSTRAINT     emp_dept_fk
                     FOREIGN KEY (department_id)
                      REFERENCES departments
    , CONSTRAINT     emp_job_fk
                     FOREIGN KEY (job_id)
                      REFERENCES jobs (job_id)
    , CONSTRAINT     emp_manager_fk
                     FOREIGN KEY (manager_id)
                      REFERENCES employees
    ) ;

CREATE SEQUENCE employees_seq
 START WITH     207
 INCREMENT BY   1
 NOCACHE
 NOCYCLE;

CREATE TABLE job_history
    ( employee_id   NUMBER(6)
         CONSTRAINT    jhist_employee_nn  NOT NULL
    , start_date    DATE
        CONSTRAINT    jhist_start_date_nn  NOT NULL
    , end_date      DATE
        CONSTRAINT    jhist_end_date_nn  NOT NULL
    , job_id        VARCHAR2(10)
        CONSTRAINT    jhist_job_nn  NOT NULL
    , department_id NUMBER(4)
    , CONSTRAINT    jhist_date_interval
                    CHECK (end_date > start_date)
    ) ;

CREATE UNIQUE INDEX jhist_emp_id_st_date_pk
ON job_history (employee_id, start_date) ;

ALTER TABLE job_history
ADD ( CONSTRAINT jhist_emp_id_st_date_pk
      PRIMARY KEY (employee_id, start_date)
    , CONSTRAINT     jhist_job_fk
                     FOREIGN KEY (job_id)
                     REFERENCES jobs
    , CONSTRAINT     jhist_emp_fk
                     FOREIGN KEY (employee_id)
                     REFERENCES employees
    , CONSTRAINT     jhist_dept_fk
                     FOREIGN KEY (department_id)
                     REFERENCES departments
    ) ;

CREATE OR REPLACE VIEW emp_details_view
  (employee_id, last_name, department_name, job_title)
AS SELECT e.employee_id, e.last_name, d.department_name, j.job_title
  FROM employees e, departments d, jobs j
 WHERE e.department_id = d.department_id
   AND j.job_id = e.job_id;

REM the rows
INSERT INTO regions VALUES (1, 'Europe');
INSERT INTO regions VALUES (2, 'Americas');
INSERT INTO regions VALUES (3, 'Asia');
INSERT INTO regions VALUES (4, 'Middle East and Africa');

INSERT INTO countries VALUES ('CA', 'Canada', 2);
INSERT INTO countries VALUES ('DE', 'Germany', 1);
INSERT INTO countries VALUES ('UK', 'United Kingdom', 1);
INSERT INTO countries VALUES ('US', 'United States of America', 2);

INSERT INTO locations VALUES (1400, '2014 Jabberwocky Rd', '26192', 'Southlake', 'Texas', 'US');
INSERT INTO locations VALUES (1500, '2011 Interiors Blvd', '99236', 'South San Francisco', 'California', 'US');
INSERT INTO locations VALUES (1700, '2004 Charade Rd', '98199', 'Seattle', 'Washington', 'US');
INSERT INTO locations VALUES (2400, '8204 Arthur St', NULL, 'London', NULL, 'UK');

INSERT INTO departments VALUES (10, 'Administration', 200, 1700);
INSERT INTO departments VALUES (50, 'Shipping', 121, 1500);
INSERT INTO departments VALUES (60, 'IT', 103, 1400);
INSERT INTO departments VALUES (90, 'Executive', 100, 1700);
INSERT INTO departments VALUES (departments_seq.NEXTVAL, 'Human Resources', NULL, 2400);

INSERT INTO jobs VALUES ('AD_PRES', 'President', 20000, 40000);
INSERT INTO jobs VALUES ('AD_VP', 'Administration Vice President', 15000, 30000);
INSERT INTO jobs VALUES ('AD_ASST', 'Administration Assistant', 3000, 6000);
INSERT INTO jobs VALUES ('IT_PROG', 'Programmer', 4000, 10000);
INSERT INTO jobs VALUES ('ST_MAN', 'Stock Manager', 5500, 8500);

INSERT INTO employees VALUES (100, 'Steven', 'King', 'SKING', '515.123.4567',
  TO_DATE('17-06-1987', 'dd-MM-yyyy'), 'AD_PRES', 24000, NULL, NULL, 90);
INSERT INTO employees VALUES (101, 'Neena', 'Kochhar', 'NKOCHHAR', '515.123.4568',
  TO_DATE('21-09-1989', 'dd-MM-yyyy'), 'AD_VP', 17000, NULL, 100, 90);
INSERT INTO employees VALUES (102, 'Lex', 'De Haan', 'LDEHAAN', '515.123.4569',
  TO_DATE('13-01-1993', 'dd-MM-yyyy'), 'AD_VP', 17000, NULL, 100, 90);
INSERT INTO employees VALUES (103, 'Alexander', 'Hunold', 'AHUNOLD', '590.423.4567',
  TO_DATE('03-01-1990', 'dd-MM-yyyy'), 'IT_PROG', 9000, NULL, 102, 60);
INSERT INTO employees VALUES (104, 'Bruce', 'Ernst', 'BERNST', '590.423.4568',
  TO_DATE('21-05-1991', 'dd-MM-yyyy'), 'IT_PROG', 6000, NULL, 103, 60);
INSERT INTO employees VALUES (121, 'Adam', 'Fripp', 'AFRIPP', '650.123.2234',
  TO_DATE('10-04-1997', 'dd-MM-yyyy'), 'ST_MAN', 8200, NULL, 100, 50);
INSERT INTO employees VALUES (200, 'Jennifer', 'Whalen', 'JWHALEN', '515.123.4444',
  TO_DATE('17-09-1987', 'dd-MM-yyyy'), 'AD_ASST', 4400, NULL, 101, 10);
INSERT INTO employees VALUES (employees_seq.NEXTVAL, 'Shelley', 'Higgins', 'SHIGGINS', '515.123.8080',
  TO_DATE('07-06-1994', 'dd-MM-yyyy'), 'AD_VP', 12000, NULL, 101, NULL);

INSERT INTO job_history VALUES (102, TO_DATE('13-01-1993', 'dd-MM-yyyy'),
  TO_DATE('24-07-1998', 'dd-MM-yyyy'), 'IT_PROG', 60);
INSERT INTO job_history VALUES (101, TO_DATE('21-09-1989', 'dd-MM-yyyy'),
  TO_DATE('27-10-1993', 'dd-MM-yyyy'), 'AD_ASST', 90);
COMMIT;

REM the departments' managers are employees, added once both are there
ALTER TABLE departments
ADD ( CONSTRAINT dept_mgr_fk
                 FOREIGN KEY (manager_id)
                  REFERENCES employees (employee_id)
    ) ;

CREATE INDEX emp_department_ix ON employees (department_id);
CREATE INDEX emp_job_ix ON employees (job_id);
CREATE INDEX emp_manager_ix ON employees (manager_id);
CREATE INDEX emp_name_ix ON employees (last_name, first_name);
CREATE INDEX dept_location_ix ON departments (location_id);
CREATE INDEX loc_city_ix ON locations (city);
CREATE INDEX loc_country_ix ON locations (country_id);

COMMENT ON TABLE regions IS 'Regions of the world.';
COMMENT ON COLUMN regions.region_id IS 'Primary key of regions table.';
COMMENT ON TABLE employees IS
'Employees of the company, with their jobs, salaries and managers.';
COMMENT ON COLUMN employees.salary IS 'Monthly salary of the employee. Must be greater than zero.';
COMMENT ON COLUMN employees.manager_id IS 'Manager id of the employee; has same domain as manager_id in departments table.';

GRANT SELECT ON employees TO hr_reader;
GRANT SELECT ON departments TO hr_reader WITH GRANT OPTION;
GRANT SELECT, UPDATE ON jobs TO hr_reader;
REVOKE SELECT, UPDATE ON jobs FROM hr_reader;
GRANT SELECT ON employees_seq TO hr_reader;
