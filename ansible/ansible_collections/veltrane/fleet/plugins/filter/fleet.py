# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""Filters for the fleet view: every PC's devices keyed by PC and name, and
the proxies that devices on different PCs share."""

from __future__ import annotations


def fleet_view(pcs, hostvars, listing='listing'):
    """The fleet of the PCs from each one's registered veltrane.fleet.devices
    result (`listing`): {"pcs": {PC: {"time", "answered_at", "cli_version",
    "devices": {NAME: DEVICE}}}, "not_answering": {PC: {"message",
    "unreachable"}}}. Serials and names repeat across PCs; (PC, name) does not."""
    view = {'pcs': {}, 'not_answering': {}}
    for pc in pcs:
        result = hostvars[pc].get(listing)
        if not result:
            view['not_answering'][pc] = {'message': 'The PC gave no listing: its play ended before it.', 'unreachable': False}
        elif result.get('unreachable') or result.get('failed'):
            view['not_answering'][pc] = {'message': result.get('msg', ''), 'unreachable': bool(result.get('unreachable'))}
        else:
            view['pcs'][pc] = {
                'time': result.get('pc_time'),
                'answered_at': result.get('answered_at'),
                'cli_version': result.get('cli_version'),
                'devices': {device['name']: device for device in result.get('devices', [])},
            }
    return view


def on_loopback(proxy):
    """Whether the proxy is on the PC itself: the same words on two PCs name two proxies."""
    host = proxy.rsplit(':', 1)[0].strip('[]').lower()
    return host == 'localhost' or host == '::1' or host.startswith('127.')


def shared_proxies(view):
    """Proxies that devices on two or more PCs are saved with, each with its
    devices as {"pc", "name"}, by proxy; the cross-PC form of the duplicates
    the window warns about."""
    users = {}
    for pc, answer in sorted(view.get('pcs', {}).items()):
        for name, device in sorted(answer['devices'].items()):
            if device.get('proxy') and not on_loopback(device['proxy']):
                users.setdefault(device['proxy'], []).append({'pc': pc, 'name': name})
    return [{'proxy': proxy, 'devices': devices} for proxy, devices in sorted(users.items())
            if len({device['pc'] for device in devices}) > 1]


def shared_proxy_lines(shared):
    """One sentence per shared proxy: "10.8.0.3:3128 is the proxy of pc1/Lab_03 and pc2/Lab_03."."""
    lines = []
    for entry in shared:
        names = ['%s/%s' % (device['pc'], device['name']) for device in entry['devices']]
        lines.append('%s is the proxy of %s and %s.' % (entry['proxy'], ', '.join(names[:-1]), names[-1]))
    return lines


class FilterModule:

    def filters(self):
        return {'fleet_view': fleet_view, 'shared_proxies': shared_proxies, 'shared_proxy_lines': shared_proxy_lines}
