; Moorland Dawn: a slow pastoral piece in D major for the 6581.
; Harp arpeggios on triangle, a pulse lead with vibrato, and a resonant
; low-pass bass whose filter closes on every note.
; Form: intro (4 bars), A (8), A with a brighter lead (8), bridge (8),
; A an octave up (8), intro again; then from the first A.

        .include "psid.inc"
        .include "notes.inc"
NV = 3
        #psid_header "Moorland Dawn", "2026 Wavemoor", $1000, $1000, $1003, 1, 1, 0, MODEL_6581

        .logical $1000
        jmp drv_init
        jmp drv_play
        .include "driver.inc"

songtab .word song
song    .byte 7, 7, 1, 9, 0
        .word bass, lead, harp

; ---------------------------------------------------------------------------
; Sounds

instruments
BASS = I(0)
        #instrument $09, $a8, w_pulse, p_bass, f_bass, 0, 0, FL_FILTER
LEAD = I(1)
        #instrument $26, $a8, w_pulse, p_lead, 0, 14, $38
HARP = I(2)
        #instrument $09, $00, w_tri
PAD = I(3)
        #instrument $a8, $c9, w_pulse, p_pad, 0, 30, $48
BRIGHT = I(4)
        #instrument $26, $a9, w_bright, p_lead, 0, 10, $38

wavetab .byte 0, 0
w_pulse .byte $41, 0
        #whold
w_tri   .byte $11, 0
        #whold
w_bright .byte $41, 12, $41, 0
        #whold

pulsetab .byte 0, 0
p_bass  .byte $82, $00, 60, 8
        #phold
p_lead  .byte $84, $00, 80, 6, 80, S(-6)
        .byte pjump(p_lead + 2)
p_pad   .byte $81, $00, 120, 10, 120, S(-10)
        .byte pjump(p_pad + 2)

filtertab .byte 0, 0
f_bass  .byte $90, $c0, 0, 44, 28, S(-3)
        #fhold

arptab  .byte 0

; ---------------------------------------------------------------------------
; Order lists. Chords as transposes from D: A -5, Bm -3, F#m +4, G +5, Em +2.

bass    .byte TR(0), PAT(b_long), TR(5), PAT(b_long), TR(0), PAT(b_long), TR(-5), PAT(b_long)
bass_a  .byte TR(0), PAT(b_walk), TR(-5), PAT(b_walk), TR(-3), PAT(b_walk), TR(4), PAT(b_walk)
        .byte TR(5), PAT(b_walk), TR(0), PAT(b_walk), TR(2), PAT(b_half), TR(-5), PAT(b_half), TR(0), PAT(b_end)
        .byte TR(0), PAT(b_walk), TR(-5), PAT(b_walk), TR(-3), PAT(b_walk), TR(4), PAT(b_walk)
        .byte TR(5), PAT(b_walk), TR(0), PAT(b_walk), TR(2), PAT(b_half), TR(-5), PAT(b_half), TR(0), PAT(b_end)
        .byte TR(-3), PAT(b_walk), TR(5), PAT(b_walk), TR(0), PAT(b_walk), TR(-5), PAT(b_walk)
        .byte TR(-3), PAT(b_walk), TR(5), PAT(b_walk), TR(2), PAT(b_walk), TR(-5), PAT(b_walk)
        .byte TR(0), PAT(b_walk), TR(-5), PAT(b_walk), TR(-3), PAT(b_walk), TR(4), PAT(b_walk)
        .byte TR(5), PAT(b_walk), TR(0), PAT(b_walk), TR(2), PAT(b_half), TR(-5), PAT(b_half), TR(0), PAT(b_end)
        .byte TR(0), PAT(b_long), TR(5), PAT(b_long), TR(0), PAT(b_long), TR(-5), PAT(b_long)
        .byte LOOP, bass_a - bass

lead    .byte TR(0), PAT(l_intro)
lead_a  .byte TR(0), PAT(l_a1), PAT(l_a2), PAT(l_a3), PAT(l_a4)
        .byte PAT(l_a1b), PAT(l_a2), PAT(l_a3), PAT(l_a4)
        .byte PAT(l_b1), PAT(l_b2), PAT(l_b3), PAT(l_b4)
        .byte TR(12), PAT(l_a1c), PAT(l_a2), PAT(l_a3), PAT(l_a4)
        .byte TR(0), PAT(l_outro)
        .byte LOOP, lead_a - lead

harp    .byte TR(0), PAT(h_maj), TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(-5), PAT(h_maj)
harp_a  .byte TR(0), PAT(h_maj), TR(-5), PAT(h_maj), TR(-3), PAT(h_min), TR(4), PAT(h_min)
        .byte TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(2), PAT(h_minh), TR(-5), PAT(h_majh), TR(0), PAT(h_maj)
        .byte TR(12), PAT(h_maj), TR(7), PAT(h_maj), TR(9), PAT(h_min), TR(4), PAT(h_min)
        .byte TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(2), PAT(h_minh), TR(-5), PAT(h_majh), TR(0), PAT(h_maj)
        .byte TR(-3), PAT(h_min), TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(-5), PAT(h_maj)
        .byte TR(-3), PAT(h_min), TR(5), PAT(h_maj), TR(2), PAT(h_min), TR(-5), PAT(h_maj)
        .byte TR(0), PAT(h_maj), TR(-5), PAT(h_maj), TR(-3), PAT(h_min), TR(4), PAT(h_min)
        .byte TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(2), PAT(h_minh), TR(-5), PAT(h_majh), TR(0), PAT(h_maj)
        .byte TR(0), PAT(h_maj), TR(5), PAT(h_maj), TR(0), PAT(h_maj), TR(-5), PAT(h_maj)
        .byte LOOP, harp_a - harp

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar.

b_long  .byte BASS, L(12), D2, L(4), A2, END
b_walk  .byte BASS, L(6), D2, L(2), A2, L(4), D3, L(4), A2, END
b_half  .byte BASS, L(6), D2, L(2), A2, END
b_end   .byte BASS, L(6), D2, L(2), A2, L(8), D3, END

h_maj   .byte HARP, L(2), D4, A4, D5, Fs5, A5, Fs5, D5, A4, END
h_min   .byte HARP, L(2), D4, A4, D5, F5, A5, F5, D5, A4, END
h_majh  .byte HARP, L(2), D4, A4, D5, Fs5, END
h_minh  .byte HARP, L(2), D4, A4, D5, F5, END

; the intro swells in, the last bars fade before the tune starts again
l_intro .byte PAD, L(16), VOLUME, 9, Fs4, VOLUME, 11, G4, VOLUME, 13, Fs4, VOLUME, 15, E4, END
l_outro .byte PAD, L(16), VOLUME, 13, Fs4, VOLUME, 11, G4, VOLUME, 9, Fs4, VOLUME, 7, E4, END
l_a1    .byte LEAD, VOLUME, 15, L(4), A4, L(2), Fs4, A4, L(6), D5, L(2), E5
        .byte L(4), Cs5, A4, L(6), E5, L(2), Cs5, END
l_a1b   .byte BRIGHT, L(4), A4, L(2), Fs4, A4, L(6), D5, L(2), E5
        .byte L(4), Cs5, A4, L(6), E5, L(2), Cs5, END
l_a1c   .byte LEAD, L(4), A4, L(2), Fs4, A4, L(6), D5, L(2), E5
        .byte L(4), Cs5, A4, L(6), E5, L(2), Cs5, END
l_a2    .byte L(4), D5, Fs5, L(2), E5, D5, Cs5, B4
        .byte L(8), Cs5, L(4), A4, Fs4, END
l_a3    .byte L(4), G4, L(2), B4, D5, L(6), G5, L(2), Fs5
        .byte L(4), Fs5, L(2), E5, D5, L(8), A4, END
l_a4    .byte L(4), B4, G5, E5, Cs5
        .byte L(12), D5, L(4), REST, END
l_b1    .byte LEAD, L(6), Fs5, L(2), E5, L(4), D5, B4
        .byte L(6), D5, L(2), B4, L(8), G4, END
l_b2    .byte L(4), A4, D5, Fs5, A5
        .byte L(6), G5, L(2), Fs5, L(8), E5, END
l_b3    .byte L(4), Fs5, D5, B4, D5
        .byte L(8), G5, L(4), Fs5, G5, END
l_b4    .byte L(6), E5, L(2), Fs5, L(4), G5, B5
        .byte L(8), A5, L(4), G5, E5, END
        .here
