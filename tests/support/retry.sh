# shellcheck shell=bash
# retry.sh -- sourced by the test scripts that may take a step twice, where the fault lies
# outside the game. With TALVORIN_RETRY_LOG, every such step is also written there, for the
# summary of the run.

# retry <what>: says on stderr that a step is taken once more, and notes it for the summary.
retry() {
    echo "retry: $(basename "$0"): $1" >&2
    [ -z "${TALVORIN_RETRY_LOG:-}" ] || echo "$(basename "$0"): $1" >>"$TALVORIN_RETRY_LOG"
}
