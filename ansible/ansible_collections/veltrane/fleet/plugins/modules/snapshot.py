# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: snapshot
short_description: A saved state of Veltrane devices saved, loaded or deleted
description:
  - Saves running devices' state under a name, loads it back into them, or deletes it (a stopped device's as files).
  - With I(all), veltrane-cli picks the devices that fit (to load, the running ones that have the snapshot).
  - Changed when it was done on any. Check mode says where it would be.
version_added: 1.0.0
author: the Veltrane developers
options:
  operation:
    description: What to do.
    type: str
    required: true
    choices: [save, load, delete]
  snapshot:
    description: The snapshot's name.
    type: str
    required: true
  names:
    description: The devices (AVD names on the PC).
    type: list
    elements: str
  all:
    description: Every device that fits, in place of I(names).
    type: bool
    default: false
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- veltrane.fleet.snapshot:
    operation: save
    snapshot: Base
    all: true
'''

RETURN = r'''
done:
  description: The devices it was done on.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
