#!/bin/sh
# A stand-in for the agent CLI that speaks its stream-json protocol on
# demand. The case comes from FAKE_CLI_CASE; received lines go to FAKE_CLI_LOG.
case "$FAKE_CLI_CASE" in
mirror)
  # Every received line comes straight back as output.
  exec cat
  ;;
echo)
  # Asks something unsupported before reading any input.
  echo '{"type":"control_request","request_id":"cli-1","request":{"subtype":"hook_callback"}}'
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$FAKE_CLI_LOG"
    printf '{"type":"system","subtype":"got"}\n'
  done
  ;;
noise)
  i=1
  while [ $i -le 25 ]; do echo "problem $i" >&2; i=$((i + 1)); done
  echo 'not json at all'
  echo ''
  echo '[1,2]'
  echo '{"type":"system","subtype":"init","session_id":"s-1","mcp_servers":[{"name":"quarnel","status":"connected"}]}'
  echo '{"type":"assistant","parent_tool_use_id":"toolu_1","message":{"content":"from a sub-agent"}}'
  echo '{"type":"rate_limit_event","rate_limit_info":{"status":"allowed","unifiedWindows":{"five_hour":{"utilization":0.5}}}}'
  echo '{"type":"control_request","request_id":"cli-2","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"rm -rf x"}}}'
  echo '{"type":"control_cancel_request","request_id":"cli-2"}'
  echo 'No conversation found with session ID: abc' >&2
  echo '{"type":"result","subtype":"success","permission_denials":[{}]}'
  ;;
long)
  head -c 10485760 /dev/zero | tr '\0' 'x'
  echo
  echo '{"type":"result","subtype":"success"}'
  ;;
crash)
  echo '{"type":"system","subtype":"init","session_id":"s-2"}'
  kill -KILL $$
  ;;
stubborn)
  trap '' TERM
  echo '{"type":"system","subtype":"init","session_id":"s-3"}'
  while :; do sleep 1; done
  ;;
esac
