# What ctest's result lines say of a test, for the scripts that read its
# output: "3/9 Test #3: Suite.Name ......***Failed    0.01 sec". A test's
# name holds no space, and may hold any word, "Failed" among them, so the
# outcome is read after it.
function isResult(line) { return line ~ /Test +#[0-9]+: / }
function resultName(line,    name) {
  name = line
  sub(/^.*Test +#[0-9]+: /, "", name)
  sub(/ .*$/, "", name)
  return name
}
function resultOutcome(line,    outcome) {
  outcome = line
  sub(/^.*Test +#[0-9]+: [^ ]+/, "", outcome)
  sub(/^[ .]*/, "", outcome)
  return outcome
}
# A test that doesn't run because it is disabled or skipped hasn't failed.
function failedOutcome(outcome) {
  return outcome ~ /^\*\*\*(Failed|Timeout|Exception)/ || (outcome ~ /^\*\*\*Not Run/ && outcome !~ /Disabled|Skipped/)
}
function passedOutcome(outcome) { return outcome ~ /^Passed/ }
