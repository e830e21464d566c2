#!/usr/bin/env bash
# Makes the IDX dataset files of the golden cases from the one-line
# descriptions in `list`.
#
#   generate.sh            (re)writes every listed file
#   generate.sh --check    fails when a listed file differs from what its
#                          description makes, or when an IDX file of the
#                          golden cases is not listed
#
# A description is `TYPE DIMS... : VALUES...`, optionally followed by
# `magic HHHH` (the first two bytes, in hex, instead of 0000) and `cut N`
# (the last N bytes left off): TYPE is u8, i8, i16, i32, f32 or f64, and
# values are written big-endian as the type says ("nan" for the quiet NaN
# of f32 and f64).
set -uo pipefail
mode=${1:-}
here=$(cd "$(dirname "$0")" && pwd); golden=$(dirname "$here")
. "$golden/fixtures.sh"

# make_idx OUTPUT DESCRIPTION...
make_idx() {
  local output=$1; shift
  perl -e '
    my %types = (u8 => [0x08, "C"], i8 => [0x09, "c"], i16 => [0x0b, "s>"],
                 i32 => [0x0c, "l>"], f32 => [0x0d, "f>"], f64 => [0x0e, "d>"]);
    my $type = shift @ARGV; my $t = $types{$type} or die "unknown element type $type\n";
    my (@dims, @values, $magic, $cut);
    while (@ARGV && $ARGV[0] ne ":") { push @dims, shift @ARGV; }
    shift @ARGV;
    while (@ARGV) {
      my $w = shift @ARGV;
      if ($w eq "magic") { $magic = shift @ARGV; }
      elsif ($w eq "cut") { $cut = shift @ARGV; }
      else { push @values, $w; }
    }
    my $bytes = pack("n", defined $magic ? hex $magic : 0) . pack("CC", $t->[0], scalar @dims);
    $bytes .= pack("N", $_) for @dims;
    # The quiet NaN with the sign bit clear, whatever the arithmetic makes.
    my %nan = (f32 => pack("N", 0x7fc00000), f64 => pack("NN", 0x7ff80000, 0));
    for (@values) { $bytes .= ($_ eq "nan" && $nan{$type}) ? $nan{$type} : pack($t->[1], $_); }
    $bytes = substr($bytes, 0, length($bytes) - $cut) if $cut;
    binmode STDOUT; print $bytes;
  ' -- "$@" > "$output"
}

fixtures_from_list "$here/list" idx make_idx "$mode"
