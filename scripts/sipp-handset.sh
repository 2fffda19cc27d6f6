# Sourced by the demo and scripts/l2-check.sh: a SIPp handset on a free UDP port of 127.0.0.1
# that answers every call at once and hangs up after 300 ms
# (tests/l2/scenarios/answered_far_end_hangs_up.xml).

# start_handset DIR [SIPP ARGUMENTS...]: starts it in the background with its files in DIR;
# sets handset_port and handset_pid.
start_handset() {
  local dir=$1
  shift
  command -v sipp > /dev/null || { echo "sipp is missing: scripts/install-deps.sh" >&2; return 2; }
  while :; do
    handset_port=$((20000 + RANDOM % 40000))
    ss -Hlun "sport = :$handset_port" | grep -q . || break
  done
  sed 's/@BYE_HEADER@/Subject: hang-up/' \
    "$(dirname "${BASH_SOURCE[0]}")/../tests/l2/scenarios/answered_far_end_hangs_up.xml" \
    > "$dir/handset.xml"
  sipp -sf "$dir/handset.xml" -i 127.0.0.1 -p "$handset_port" -nostdin -trace_msg \
    -message_file "$dir/sip-messages.log" -trace_err -error_file "$dir/sip-errors.log" "$@" \
    > /dev/null 2>&1 &
  handset_pid=$!
  for _ in $(seq 100); do ss -Hlun "sport = :$handset_port" | grep -q . && return 0; sleep 0.05; done
  echo "the SIPp handset does not listen" >&2
  return 2
}
