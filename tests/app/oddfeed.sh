#!/bin/sh
# SPDX-License-Identifier: MIT
# Stands in for stumpwatch-feed in the tests of the match feed child, as a
# feed that misbehaves: $ODD_FEED_MODE "silent" never prints its address,
# "long" prints a first line of 100 KB, anything else prints
# $ODD_FEED_ADDRESS. Each then waits to be ended. Each run's arguments go on a
# line of $ODD_FEED_CALLS when it is set.
[ -n "$ODD_FEED_CALLS" ] && echo "$*" >> "$ODD_FEED_CALLS"
case "$ODD_FEED_MODE" in
silent) ;;
long) head -c 102400 /dev/zero | tr '\0' x; echo ;;
*) echo "$ODD_FEED_ADDRESS" ;;
esac
exec sleep 1000
