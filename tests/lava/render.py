"""The leg's YAML work, in Debian's Python with its yaml (which comes with
LAVA).
  render.py job TEMPLATE OUT KERNEL RAMDISK REPOSITORY REVISION NAME [TAG]
      the job with the leg's file:// URLs, repository and commit filled in,
      and asking for a device with that tag
  render.py cases LAVACLI_YAML  "SUITE CASE RESULT" for each case that
      `lavacli results --yaml` lists
  render.py printed LOG_YAML  the name of each case that the board printed
      as FAIL:, from `lavacli jobs logs --raw`
  render.py target LOG_YAML  each line that the board printed on its console
"""
import re
import sys

import yaml


def load(path):
    with open(path) as f:
        return yaml.safe_load(f)


def job(template, out, kernel, ramdisk, repository, revision, name, tag=None):
    data = load(template)
    data["job_name"] = name
    if tag:
        data["tags"] = [tag]
    for action in data["actions"]:
        if "deploy" in action:
            # A tmpfs deploy lists its images; a tftp deploy names them.
            deploy = action["deploy"]
            images = deploy.get("images", deploy)
            images["kernel"]["url"] = "file://" + kernel
            images["ramdisk"]["url"] = "file://" + ramdisk
        if "test" in action:
            for definition in action["test"]["definitions"]:
                if definition.get("from") == "git":
                    definition["repository"] = "file://" + repository
                    definition["revision"] = revision
    with open(out, "w") as f:
        yaml.safe_dump(data, f, sort_keys=False)


def cases(results_file):
    for case in load(results_file) or []:
        print(case["suite"], case["name"], case["result"])


def printed(log_file):
    for entry in load(log_file) or []:
        msg = entry.get("msg")
        if entry.get("lvl") == "target" and isinstance(msg, str):
            found = re.fullmatch(r"FAIL: (\S+)", msg.strip())
            if found:
                print(found.group(1))


def target(log_file):
    for entry in load(log_file) or []:
        msg = entry.get("msg")
        if entry.get("lvl") == "target" and isinstance(msg, str):
            print(msg.strip())


if __name__ == "__main__":
    commands = {"job": job, "cases": cases, "printed": printed, "target": target}
    commands[sys.argv[1]](*sys.argv[2:])
