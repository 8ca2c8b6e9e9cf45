# Copyright (c) the Veltrane developers. MIT License (see LICENSE in Veltrane's repository).
"""veltrane.fleet.place: where devices seem to be (location, time zone,
network); only those whose saved place differs are changed."""

from __future__ import annotations

from ansible.errors import AnsibleActionFail

from ansible_collections.veltrane.fleet.plugins.plugin_utils.veltrane_cli import NAMES_OPTIONS, VeltraneAction

# A place with nothing set, as devices --json gives the parts of one.
NO_PLACE = {'location': None, 'timezone': None, 'network_speed': 'full', 'network_latency': 'none'}


def saved_place(place):
    """A device's place from devices --json, in the parts compared here."""
    if not place:
        return dict(NO_PLACE)
    location = None
    if 'latitude' in place:
        location = (place['latitude'], place['longitude'], place.get('altitude'))
    return {'location': location, 'timezone': place.get('timezone'), 'network_speed': place.get('network_speed', 'full'),
            'network_latency': place.get('network_latency', 'none')}


def location_of(text):
    """LAT,LON[,ALT] as numbers; veltrane-cli checks their ranges."""
    try:
        parts = [float(part) for part in str(text).split(',')]
    except ValueError:
        parts = []
    if len(parts) not in (2, 3):
        raise AnsibleActionFail('location takes LAT,LON or LAT,LON,ALT in degrees and metres, not %s.' % text)
    return (parts[0], parts[1], parts[2] if len(parts) == 3 else None)


def network_of(text):
    """SPEED/LATENCY, or one name for both ("full" has no latency of that name, "none" no speed)."""
    parts = str(text).split('/')
    speed, latency = parts[0], parts[-1]
    if len(parts) == 1:
        speed = 'full' if speed == 'none' else speed
        latency = 'none' if latency == 'full' else latency
    return speed, latency


def same_location(left, right):
    if left is None or right is None:
        return left is right
    return all(abs(a - b) < 1e-9 if a is not None and b is not None else a is b for a, b in zip(left, right))


class ActionModule(VeltraneAction):

    ARGUMENT_SPEC = dict(NAMES_OPTIONS,
                         location={'type': 'str'},
                         timezone={'type': 'str'},
                         network={'type': 'str'},
                         clear={'type': 'bool', 'default': False})
    MUTUALLY_EXCLUSIVE = (('names', 'all'),)
    REQUIRED_ONE_OF = (('names', 'all'),)

    def act(self, args):
        devices = self.devices()[0]
        places = {device['name']: saved_place(device.get('place')) for device in devices}
        names = list(places) if args['all'] else args['names']
        # A name the PC lacks goes to veltrane-cli, which says so.
        differing = [name for name in names if name not in places or not self.fits(places[name], args)]
        words = ['place']
        for option in ('location', 'timezone', 'network'):
            if args[option]:
                words += ['--' + option, args[option]]
        if args['clear']:
            words.append('--clear')
        result = self.on_devices(words, differing, 'placed', 'place', 'Placed')
        result['unchanged'] = [name for name in names if name not in differing]
        return result

    @staticmethod
    def fits(place, args):
        """Whether the saved place is what the arguments would make of it."""
        wanted = dict(NO_PLACE) if args['clear'] else dict(place)
        if args['location']:
            wanted['location'] = location_of(args['location'])
        if args['timezone']:
            wanted['timezone'] = args['timezone']
        if args['network']:
            wanted['network_speed'], wanted['network_latency'] = network_of(args['network'])
        return (same_location(wanted['location'], place['location']) and wanted['timezone'] == place['timezone'] and
                wanted['network_speed'] == place['network_speed'] and wanted['network_latency'] == place['network_latency'])
