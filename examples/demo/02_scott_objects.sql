-- SCOTT's other objects: a view, a private synonym, the table of memo values and the grants
-- to PUBLIC.
CREATE VIEW EMP_DEPT_V AS
  SELECT E.EMPNO, E.ENAME, E.JOB, E.SAL, D.DNAME, D.LOC
  FROM EMP E, DEPT D
  WHERE E.DEPTNO = D.DEPTNO;

CREATE SYNONYM STAFF FOR EMP;

-- Memo values: LONG texts of 0, 1999, 2000, 2001, 4500 and 100000 bytes, which build_demo.sh
-- fills in.
CREATE TABLE NOTES (
  NOTE_ID NUMBER(4) NOT NULL,
  TITLE VARCHAR2(30),
  BODY LONG);

GRANT SELECT ON EMP TO PUBLIC;
GRANT SELECT ON DEPT TO PUBLIC;
