# shellcheck shell=bash
# --help for the tools: each says what it does in the comment at its head, so that comment is
# its help, printed before the tool installs, builds or starts anything.
#   answer_help "$0" "$@"    prints the head comment and exits 0 when an argument is --help
#                            or -h; otherwise returns and the tool goes on
#   head_comment FILE        prints FILE's head comment

head_comment() {
  # The comment lines after the #! line, up to the first line of code.
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

answer_help() {
  local tool=$1 arg
  shift
  for arg in "$@"; do
    case "$arg" in
      --help | -h)
        head_comment "$tool"
        exit 0
        ;;
    esac
  done
}
