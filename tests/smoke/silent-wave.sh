# Sourced by the smoke tests: write_silent_wave FILE FRAMES writes a silent 16-bit stereo wave
# of FRAMES frames at 44100 Hz.
le32() {
    printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"
    printf "\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"
}
write_silent_wave() {
    local bytes=$(($2 * 4))
    {
        printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
        printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
        printf 'data'; le32 "$bytes"
        head -c "$bytes" /dev/zero
    } >"$1"
}
