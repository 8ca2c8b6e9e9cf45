# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: proxy
short_description: Each Veltrane device's saved proxy, as desired
description:
  - Saves the proxy (C(host:port), empty for none) each device starts with, only where the saved one differs.
  - A running emulator takes its new proxy at its next start.
  - Changed where a proxy was saved. Check mode says which would be.
version_added: 1.0.0
author: the Veltrane developers
options:
  proxies:
    description: The desired proxy of each device, by AVD name; an empty one clears it.
    type: dict
    required: true
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- veltrane.fleet.proxy:
    proxies:
      Lab_01: 10.8.0.1:3128
      Lab_02: ""
'''

RETURN = r'''
proxies_saved:
  description: The proxies it saved (in check mode, would save), by device.
  returned: always
  type: dict
unchanged:
  description: The devices whose proxy was as desired.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
