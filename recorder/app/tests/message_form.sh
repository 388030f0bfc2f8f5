# Whether a screenshot of the recorder shows its message form, for the test
# scripts to source (bash, with set -eu): the form's dark caption bar lies
# over the list at (20, 100), where the list alone is light.
#   message_shown SHOT WHY   SHOT.png shows a message form; fails the script,
#                            saying WHY, when it does not
#   message_gone SHOT        SHOT.png shows none (the last one was closed);
#                            fails the script when one still shows
# Each sets $r, $g and $b to the pixel it looked at.

message_pixel() {
  read -r r g b <<<"$(pixel "$1.png" 20 100 || true)"
}

message_shown() {
  message_pixel "$1"
  [ $((r + g + b)) -lt 400 ] || { echo "$1.png: $2 ($r $g $b)"; exit 1; }
}

message_gone() {
  message_pixel "$1"
  [ $((r + g + b)) -gt 600 ] || { echo "$1.png: a message still shows ($r $g $b)"; exit 1; }
}
