"""The leg's YAML work, in Debian's Python with its yaml (which comes with
LAVA).
  render.py job TEMPLATE OUT KERNEL RAMDISK REPOSITORY REVISION NAME [tag=TAG]
          [only=PREFIX[,PREFIX...]] [test-timeout=SECONDS] [runs=RUNS]
      the job with the leg's file:// URLs, repository and commit filled in,
      asking for a device with that tag (or tags, comma-separated), with
      only the definitions whose names start with one of the prefixes,
      each test action's timeout set, and the start-up definitions' RUNS
  render.py cases LAVACLI_YAML  "SUITE CASE RESULT [MEASUREMENT UNIT]" for
      each case that `lavacli results --yaml` lists (a case with a unit has
      its measurement)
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


def job(template, out, kernel, ramdisk, repository, revision, name, *options):
    settings = dict(option.split("=", 1) for option in options)
    data = load(template)
    data["job_name"] = name
    if "tag" in settings:
        data["tags"] = settings["tag"].split(",")
    if "only" in settings:
        prefixes = tuple(settings["only"].split(","))
        for action in data["actions"]:
            if "test" in action:
                definitions = action["test"]["definitions"]
                definitions[:] = [d for d in definitions if d["name"].startswith(prefixes)]
        # A test left with nothing to run goes, and a boot that then has no
        # test after it.
        actions = [a for a in data["actions"] if "test" not in a or a["test"]["definitions"]]
        data["actions"] = [a for i, a in enumerate(actions)
                           if "boot" not in a or (i + 1 < len(actions) and "test" in actions[i + 1])]
    for action in data["actions"]:
        if "test" in action and "test-timeout" in settings:
            action["test"]["timeout"] = {"seconds": int(settings["test-timeout"])}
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
                if "runs" in settings and definition["path"] == "lava/teskel-startup.yaml":
                    definition.setdefault("parameters", {})["RUNS"] = settings["runs"]
    with open(out, "w") as f:
        yaml.safe_dump(data, f, sort_keys=False)


def cases(results_file):
    for case in load(results_file) or []:
        line = [case["suite"], case["name"], case["result"]]
        if case.get("unit"):
            line += [str(case.get("measurement")), case["unit"]]
        print(*line)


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
