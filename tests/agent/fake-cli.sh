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
panel)
  # A scripted conversation for the panel model: the prompt names what to
  # do; permission answers and interrupts are read from standard input.
  printf 'started with: %s\n' "$*" >> "$FAKE_CLI_LOG"
  case " $* " in
  *" --setting-sources "*)
    # An older CLI, as its option parser answers before it reads anything.
    if [ -n "$FAKE_CLI_WITHOUT_SETTING_SOURCES" ]; then
      echo "error: unknown option '--setting-sources'" >&2
      exit 1
    fi ;;
  esac
  case " $* " in
  *" --resume "*)
    if [ -n "$FAKE_CLI_UNKNOWN_RESUME" ]; then
      echo "No conversation found with session ID: $FAKE_CLI_UNKNOWN_RESUME" >&2
      exit 1
    fi ;;
  esac
  request() {
    printf '{"type":"assistant","message":{"content":[{"type":"tool_use","id":"tu-%s","name":"%s","input":%s}]}}\n' "$1" "$2" "$3"
    printf '{"type":"control_request","request_id":"req-%s","request":{"subtype":"can_use_tool","tool_name":"%s","input":%s,"tool_use_id":"tu-%s"}}\n' "$1" "$2" "$3" "$1"
  }
  ask() {
    request "$@"
    while IFS= read -r reply; do
      printf '%s\n' "$reply" >> "$FAKE_CLI_LOG"
      case "$reply" in
      *'"subtype":"interrupt"'*)
        printf '{"type":"control_cancel_request","request_id":"req-%s"}\n' "$1"
        return 1 ;;
      *"req-$1"*) answer="$reply"; return 0 ;;
      esac
    done
    return 1
  }
  finish() { printf '{"type":"result","subtype":"%s","is_error":false,"total_cost_usd":0.01,"result":"%s"}\n' "$1" "$2"; }
  n=0
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$FAKE_CLI_LOG"
    case "$line" in
    *'"type":"user"'*) ;;
    *) continue ;;
    esac
    n=$((n + 1))
    case "$line" in
    *write-file*)
      if ask "$n" Write "{\"file_path\":\"$PWD/agent.v\",\"content\":\"module agent; endmodule\"}"; then
        case "$answer" in *'"behavior":"allow"'*) printf 'module agent; endmodule\n' > agent.v ;; esac
        finish success wrote
      else finish error_during_execution interrupted; fi ;;
    *run-bash*)
      if ask "$n" Bash '{"command":"make lint"}'; then finish success ran; else finish error_during_execution interrupted; fi ;;
    *ask-several*)
      # Four calls asked at once, each answered in its own time: the turn
      # ends once all are.
      request "$n-1" Bash '{"command":"make lint"}'
      request "$n-2" Bash '{"command":"make lint"}'
      request "$n-3" Bash '{"command":"make sim"}'
      request "$n-4" AskUserQuestion '{"questions":[{"question":"How many?","kind":"number","min":1}]}'
      left=4
      while [ "$left" -gt 0 ] && IFS= read -r reply; do
        printf '%s\n' "$reply" >> "$FAKE_CLI_LOG"
        case "$reply" in *"\"request_id\":\"req-$n-"*) left=$((left - 1)) ;; esac
      done
      finish success asked ;;
    *ask-question*)
      if ask "$n" AskUserQuestion '{"questions":[{"question":"How many?","kind":"number","min":1}]}'; then
        finish success answered
      else finish error_during_execution interrupted; fi ;;
    *report-usage*)
      echo '{"type":"rate_limit_event","rate_limit_info":{"status":"allowed","unifiedWindows":{"seven_day":{"utilization":0.25}}}}'
      finish success reported ;;
    *hang*)
      # Stuck: ignores SIGTERM (and so do its children) and never answers.
      trap '' TERM
      echo '{"type":"system","subtype":"init","session_id":"s-stuck"}'
      while :; do sleep 1; done ;;
    *die*)
      i=1
      while [ $i -le 7 ]; do echo "trouble $i" >&2; i=$((i + 1)); done
      exit 3 ;;
    *) finish success done ;;
    esac
  done
  ;;
esac
