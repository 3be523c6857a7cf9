"""The testcases of a JUnit XML file that pytest wrote: one
"NAME RESULT" line each, RESULT pass, fail or skip (an error counts as
fail), NAME as pytest named it (test_case[glibc:SUITE.NAME]); with --why,
"NAME RESULT: REASON" for each that did not pass, REASON the first line of
its failure's or skip's message.
usage: junit.py [--why] JUNIT.xml"""
import sys
import xml.etree.ElementTree as ET

why = sys.argv[1] == "--why"
for case in ET.parse(sys.argv[-1]).getroot().iter("testcase"):
    result, reason = "pass", ""
    for child in case:
        if child.tag in ("failure", "error"):
            result = "fail"
        elif child.tag == "skipped":
            result = "skip"
        else:
            continue
        reason = (child.get("message") or child.text or "").strip().split("\n")[0]
    if not why:
        print(case.get("name"), result)
    elif result != "pass":
        print(f"{case.get('name')} {result}: {reason}")
