"""The testcases of a JUnit XML file that pytest wrote: one
"NAME RESULT" line each, RESULT pass, fail or skip (an error counts as
fail), NAME as pytest named it (test_case[glibc:SUITE.NAME]).
usage: junit.py JUNIT.xml"""
import sys
import xml.etree.ElementTree as ET

for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    result = "pass"
    for child in case:
        if child.tag in ("failure", "error"):
            result = "fail"
        elif child.tag == "skipped":
            result = "skip"
    print(case.get("name"), result)
