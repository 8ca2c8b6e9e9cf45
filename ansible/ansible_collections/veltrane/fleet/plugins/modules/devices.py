# -*- coding: utf-8 -*-
# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
# The documentation of an action of veltrane.fleet: the action plugin of
# the same name does the work, on the controller.

from __future__ import annotations

DOCUMENTATION = r'''
module: devices
short_description: Every Veltrane device of a PC, as facts
description:
  - Lists every virtual device of the PC with the fields of C(veltrane-cli devices --json).
  - Changes nothing; runs in check mode as well.
version_added: 1.0.0
author: the Veltrane developers
options: {}
extends_documentation_fragment: [veltrane.fleet.pc]
'''

EXAMPLES = r'''
- name: See every device of every PC
  veltrane.fleet.devices:
  register: listing
'''

RETURN = r'''
devices:
  description:
    - One entry per device, keyed by its C(name) (unique on the PC, not across PCs; serials repeat across PCs too).
    - C(state), C(serial), C(ip), C(mac), C(proxy), C(android), C(play), C(cpu_percent), C(memory_mb), C(place), C(problem),
      as docs/json.md describes them.
  returned: success
  type: list
  elements: dict
pc_time:
  description: The PC's clock when it answered (its local time).
  returned: success
  type: str
answered_at:
  description: The controller's clock when the PC answered, UTC, ISO 8601.
  returned: success
  type: str
cli_version:
  description: The PC's veltrane-cli version.
  returned: always, once the PC answered
  type: str
ansible_facts:
  description: C(veltrane_devices), the same list.
  returned: success
  type: dict
'''
