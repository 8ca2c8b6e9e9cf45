# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.devices: every device of the PC as facts; changes nothing."""

from __future__ import annotations

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import VeltraneAction, controller_time


class ActionModule(VeltraneAction):

    def act(self, args):
        devices, pc_time = self.devices()
        up = sum(1 for device in devices if device['state'] == 'Running')
        return {
            'changed': False,
            'devices': devices,
            'pc_time': pc_time,
            'answered_at': controller_time(),
            'ansible_facts': {'veltrane_devices': devices},
            'msg': '%d device(s), %d running.' % (len(devices), up),
        }
