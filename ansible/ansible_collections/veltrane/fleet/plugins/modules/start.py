# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: start
short_description: Veltrane devices started on a PC
description:
  - Starts the devices with their saved proxies and start options; those already up are left alone.
  - Changed when any started. Check mode says which would start.
version_added: 1.0.0
author: the Veltrane developers
options:
  names:
    description: The devices (AVD names on the PC).
    type: list
    elements: str
  all:
    description: Every device that fits, in place of I(names).
    type: bool
    default: false
  wait:
    description: Return once they have booted.
    type: bool
    default: false
  parallel:
    description: Starts at a time, 1 to 16.
    type: int
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- veltrane.fleet.start:
    names: [Lab_01, Lab_02]
    wait: true
'''

RETURN = r'''
started:
  description: The devices it started.
  returned: always
  type: list
  elements: str
already_up:
  description: The devices that were running, booting or starting already.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
