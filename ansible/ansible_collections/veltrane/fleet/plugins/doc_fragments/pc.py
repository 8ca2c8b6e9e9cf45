# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""What every module of veltrane.fleet says about reaching the PC."""

from __future__ import annotations


class ModuleDocFragment:

    DOCUMENTATION = r'''
options: {}
notes:
  - Runs C(veltrane-cli --json) on the PC through M(ansible.builtin.command) on POSIX hosts and
    M(ansible.windows.win_command) on Windows hosts, as an action on the controller; the PC needs only Veltrane.
  - A Windows host is one whose shell is PowerShell (WinRM, or OpenSSH with PowerShell as its shell), unless the
    host variable C(veltrane_windows) says otherwise.
  - The host variable C(veltrane_cli) names the program (default C(veltrane-cli), C(veltrane-cli.exe) on Windows),
    C(veltrane_sdk) the Android SDK folder (C(--sdk)).
  - Each task first asks C(veltrane-cli --json version) and refuses a PC whose JSON schema is not 1, naming the
    PC and both versions.
  - The CLI's sentence is the result's C(msg); its own keys never take a name Ansible reserves.
requirements:
  - Veltrane on the PC (veltrane-cli that answers C(version) with JSON schema 1).
attributes:
  check_mode:
    support: full
  platform:
    platforms: [posix, windows]
'''
