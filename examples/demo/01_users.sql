-- Demo users. Run as SYSTEM; the passwords are substituted by build_demo.sh from the
-- environment (see README.md), never stored in this file.
CREATE USER SCOTT IDENTIFIED BY "&SCOTT_PASSWORD";
CREATE USER SALES IDENTIFIED BY "&SALES_PASSWORD";
CREATE USER GUEST IDENTIFIED BY "&GUEST_PASSWORD";
