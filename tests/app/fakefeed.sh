#!/bin/sh
# SPDX-License-Identifier: MIT
# Stands in for the live source of stumpwatch-feed in the app's tests, with
# the feed's outputs and exit statuses: a key starting "good-" is known to
# the provider, any other is refused, none is a usage error. Each run's
# arguments go on a line of $FAKE_FEED_CALLS when it is set; --cricketdata
# prints $FAKE_FEED_ADDRESS as the feed's address and then waits to be ended.
[ -n "$FAKE_FEED_CALLS" ] && echo "$*" >> "$FAKE_FEED_CALLS"
if [ -z "$CRICKETDATA_API_KEY" ]; then
    echo "stumpwatch-feed: no CricketData.org key: set CRICKETDATA_API_KEY" >&2
    exit 2
fi
case "$CRICKETDATA_API_KEY" in
good-*) ;;
*)
    echo "stumpwatch-feed: CricketData.org refused the key: Invalid API Key" >&2
    exit 1
    ;;
esac
for arg in "$@"; do
    case "$arg" in
    --cricketdata-list)
        printf 'a1b2-c3d4\tRiverside v Hillcrest\tODI\tRiverside 181/3 (36.5 ov)\n'
        printf 'e5f6\tNorthby & Southam\tT20\tSoutham opt to bowl\n'
        printf 'not/an id\tBad Row\tT20\tnothing\n'
        echo "stumpwatch-feed: CricketData.org: 7 of 100 calls used today" >&2
        exit 0
        ;;
    --cricketdata)
        echo "$FAKE_FEED_ADDRESS"
        # Not exec'd: its command line is the one the program gave.
        while sleep 1; do :; done
        ;;
    esac
done
exit 2
