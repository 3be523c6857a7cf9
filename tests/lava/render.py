"""The leg's YAML work, in Debian's Python with its yaml and jinja2 (both
come with LAVA).
  render.py device DICT_DIR DEVICE CONTEXT_JOB  the device dictionary as
      lava-server renders it for that job (only lava-run needs this)
  render.py job TEMPLATE OUT KERNEL RAMDISK REPOSITORY REVISION NAME
      the job with the leg's file:// URLs, repository and commit filled in
  render.py cases LAVACLI_YAML  "SUITE CASE RESULT" for each case that
      `lavacli results --yaml` lists
  render.py printed LOG_YAML  the name of each case that the board printed
      as FAIL:, from `lavacli jobs logs --raw`
"""
import re
import sys

import yaml


def device(dict_dir, name, job_file):
    import jinja2.sandbox

    with open(job_file) as f:
        job = yaml.safe_load(f)
    env = jinja2.sandbox.SandboxedEnvironment(
        loader=jinja2.FileSystemLoader([dict_dir, "/usr/share/lava-server/device-types"]),
        autoescape=False,
        trim_blocks=True,
    )
    print(env.get_template(name + ".jinja2").render(**job.get("context", {})))


def job(template, out, kernel, ramdisk, repository, revision, name):
    with open(template) as f:
        data = yaml.safe_load(f)
    data["job_name"] = name
    for action in data["actions"]:
        if "deploy" in action:
            images = action["deploy"]["images"]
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
    with open(results_file) as f:
        results = yaml.safe_load(f) or []
    for case in results:
        print(case["suite"], case["name"], case["result"])


def printed(log_file):
    with open(log_file) as f:
        log = yaml.safe_load(f) or []
    for entry in log:
        msg = entry.get("msg")
        if entry.get("lvl") == "target" and isinstance(msg, str):
            found = re.fullmatch(r"FAIL: (\S+)", msg.strip())
            if found:
                print(found.group(1))


if __name__ == "__main__":
    {"device": device, "job": job, "cases": cases, "printed": printed}[sys.argv[1]](*sys.argv[2:])
