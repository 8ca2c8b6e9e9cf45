# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: open
short_description: A desired number of Google Play emulators open on a PC
description:
  - Starts stopped Google Play devices, and creates new ones named Veltrane_NN when there are too few, until I(count)
    run, as C(veltrane-cli open COUNT) does, each with its saved proxy and start options, paced by the PC's free memory.
  - With I(exact), also stops the emulators launched last beyond I(count).
  - Changed only when something started or stopped. In check mode it says what would start and stop
    (C(veltrane-cli open --dry-run)) and starts nothing.
version_added: 1.0.0
author: the Veltrane developers
options:
  count:
    description: How many Google Play emulators should be open.
    type: int
    required: true
  exact:
    description: Also stop the newest emulators beyond I(count).
    type: bool
    default: false
  parallel:
    description: Starts at a time, 1 to 16 (default the PC's C(start_parallel) setting, else 4).
    type: int
  ignore_memory:
    description: Start even when the free memory does not cover a device's RAM plus the margin.
    type: bool
    default: false
notes:
  - Opening many emulators takes longer than most tasks; give the task a C(timeout) to match.
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- name: Have 40 open on every PC, and no more
  veltrane.fleet.open:
    count: 40
    exact: true
'''

RETURN = r'''
started:
  description: The devices it started, in order.
  returned: when not in check mode
  type: list
  elements: str
stopped_extras:
  description: With I(exact), the emulators beyond I(count) that it stopped.
  returned: when not in check mode
  type: list
  elements: str
total:
  description: Google Play emulators starting or running at its end.
  returned: when not in check mode
  type: int
failed_starts:
  description: Starts (or stops) that failed, as C(name) and C(error); the CLI's C(failed).
  returned: when not in check mode
  type: list
  elements: dict
not_openable:
  description: Stopped devices it cannot open, as C(name) and C(reason); the CLI's C(skipped).
  returned: when not in check mode
  type: list
  elements: dict
stop_reason:
  description: Why the opening ended before the target (the task fails with it as C(msg)); the CLI's C(stopped).
  returned: when not in check mode
  type: str
open_now:
  description: In check mode, the Google Play emulators open.
  returned: in check mode
  type: list
  elements: str
would_start:
  description: In check mode, what it would start; new devices by the names they would get.
  returned: in check mode
  type: list
  elements: str
would_stop:
  description: In check mode, with I(exact), what it would stop.
  returned: in check mode
  type: list
  elements: str
'''
