# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: install
short_description: An APK installed on Veltrane emulators
description:
  - Installs an APK file that is on the PC on running emulators (I(all) picks every running one).
  - Changed when it was installed on any. Check mode says where it would be.
version_added: 1.0.0
author: the Veltrane developers
options:
  apk:
    description: The APK's path on the PC.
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
- veltrane.fleet.install:
    apk: /srv/apks/app.apk
    all: true
'''

RETURN = r'''
installed:
  description: The devices it installed the APK on.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
