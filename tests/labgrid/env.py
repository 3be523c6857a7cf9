"""An environment for one of the leg's boards, written from a shipped
example: its target main with the board's console port, power outlet,
place, TFTP server and the files it boots, each only where given.
usage: env.py EXAMPLE.yaml OUT.yaml [port=N] [outlet=N] [place=NAME]
       [serverip=ADDRESS] [kernel=FILE] [ramdisk=FILE]"""
import sys

import yaml

example, out, *settings = sys.argv[1:]
given = dict(setting.split("=", 1) for setting in settings)
env = yaml.safe_load(open(example))
main = env["targets"]["main"]
resources, drivers = main["resources"], main["drivers"]
if "port" in given:
    resources["NetworkSerialPort"]["port"] = int(given["port"])
if "outlet" in given:
    power = drivers["ExternalPowerDriver"]
    for key in ("cmd_on", "cmd_off"):
        words = power[key].split()
        words[words.index("--port") + 1] = given["outlet"]
        power[key] = " ".join(words)
if "place" in given:
    resources["RemotePlace"]["name"] = given["place"]
uboot = drivers["UBootDriver"]
commands = []
for command in uboot["init_commands"]:
    words = command.split()
    if words[:2] == ["setenv", "serverip"] and "serverip" in given:
        command = f"setenv serverip {given['serverip']}"
    elif words[0] == "tftp" and words[1] == "${kernel_addr_r}" and "kernel" in given:
        command = f"tftp ${{kernel_addr_r}} {given['kernel']}"
    elif words[0] == "tftp" and words[1] == "${ramdisk_addr_r}" and "ramdisk" in given:
        command = f"tftp ${{ramdisk_addr_r}} {given['ramdisk']}"
    commands.append(command)
uboot["init_commands"] = commands
with open(out, "w") as f:
    yaml.safe_dump(env, f, sort_keys=False)
