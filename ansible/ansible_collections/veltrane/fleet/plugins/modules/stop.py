# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: stop
short_description: Veltrane emulators stopped on a PC
description:
  - Stops the running emulators among the devices; stopped ones are left alone.
  - Changed when any stopped. Check mode says which would stop.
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
  force:
    description: End at once an emulator Veltrane started whose console does not answer.
    type: bool
    default: false
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- name: Stop every emulator of every PC
  veltrane.fleet.stop:
    all: true
'''

RETURN = r'''
stopped:
  description: The emulators it stopped.
  returned: always
  type: list
  elements: str
not_running:
  description: The devices named that were not running.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
