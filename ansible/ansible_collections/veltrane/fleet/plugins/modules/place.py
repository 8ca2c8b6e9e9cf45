# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: place
short_description: Where Veltrane devices seem to be
description:
  - Saves each device's location, time zone and network, and sets the location and network of running ones at once
    (a time zone takes the next start), as C(veltrane-cli place) does; only devices whose saved place differs are changed.
  - Without I(clear), what is not given stays as saved.
  - Changed where a place was saved. Check mode says which would be.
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
  location:
    description: C(LAT,LON) or C(LAT,LON,ALT), in degrees and metres.
    type: str
  timezone:
    description: A time zone name such as C(Europe/Berlin).
    type: str
  network:
    description: The emulator's network names, C(SPEED/LATENCY) such as C(edge/gprs), or one name for both.
    type: str
  clear:
    description: Start from no place.
    type: bool
    default: false
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- veltrane.fleet.place:
    all: true
    location: 48.137,11.575
    timezone: Europe/Berlin
    network: lte
'''

RETURN = r'''
placed:
  description: The devices whose place it saved.
  returned: always
  type: list
  elements: str
unchanged:
  description: The devices whose place was as desired.
  returned: always
  type: list
  elements: str
device_errors:
  description: The devices that failed, as C(name) and C(error) (the CLI's sentence).
  returned: always
  type: list
  elements: dict
'''
