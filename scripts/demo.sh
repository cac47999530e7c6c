#!/usr/bin/env bash
# Builds the host and runs it on the demo package; extra arguments go to plomhost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
exec build/default/apps/plomhost/plomhost "$@"
