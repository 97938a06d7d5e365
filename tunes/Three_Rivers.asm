; Three Rivers: a canon in F major over a four-bar ground bass, for three
; chips (the second at $D420, the third at $DE00). Each chip carries one
; voice of the canon: the first starts alone, the second follows four bars
; later, the third four bars after that, each playing the same four
; phrases, from long notes to flowing eighths. Pads on the second and third
; chip, a harp, soft drums and a shaker fill in as the rivers meet.
; Form: ground alone (4 bars), eight sections of canon (32), with a
; breakdown as the seventh, then the ground alone again (4); then from the
; first canon entry.

        .include "psid.inc"
        .include "notes.inc"
NV = 9
        #psid_header "Three Rivers", "2026 Wavemoor", $1000, $1000, $1003, 1, 1, 0, MODEL_8580, $42, $e0

        .logical $1000
        jmp drv_init
        jmp drv_play
        .include "driver.inc"

songtab .word song
song    .byte 7, 7, 1, 10, f_warm - filtertab
        .word bass, canon1, drums, pad1, canon2, harp, pad2, canon3, shaker

; ---------------------------------------------------------------------------
; Sounds

X = C4

instruments
BASS = I(0)
        #instrument $0a, $a9, w_pulse, p_bass
LEAD1 = I(1)
        #instrument $36, $a9, w_pulse, p_lead, 0, 14, $38
LEAD2 = I(2)
        #instrument $48, $b9, w_pulsetri, p_wide, 0, 18, $48
LEAD3 = I(3)
        #instrument $58, $b9, w_saw, 0, 0, 16, $39
PAD1 = I(4)
        #instrument $a0, $8a, w_pulse, p_pad
PAD2 = I(5)
        #instrument $a0, $8a, w_saw, 0, 0, 0, 0, FL_FILTER
HARP = I(6)
        #instrument $09, $00, w_tri
KICK = I(7)
        #instrument $0a, $00, w_kick, 0, 0, 0, 0, FL_FIXED
SNARE = I(8)
        #instrument $09, $00, w_snare, p_half, 0, 0, 0, FL_FIXED
HAT = I(9)
        #instrument $02, $00, w_hat, 0, 0, 0, 0, FL_FIXED

wavetab .byte 0, 0
w_pulse .byte $41, 0
        #whold
w_pulsetri .byte $51, 0
        #whold
w_saw   .byte $21, 0
        #whold
w_tri   .byte $11, 0
        #whold
w_kick  .byte $81, $80 | A6, $11, $80 | A3, $11, $80 | F3, $11, $80 | D3
        .byte $11, $80 | C3, $11, $80 | A2, $11, $80 | G2
        #whold
w_snare .byte $81, $80 | D7, $41, $80 | D4, $81, $80 | C7, $81, $80 | A6
        #whold
w_hat   .byte $81, $80 | B7
        #whold

pulsetab .byte 0, 0
p_bass  .byte $83, $00, 80, 5, 80, S(-5)
        .byte pjump(p_bass + 2)
p_lead  .byte $84, $00, 90, 5, 90, S(-5)
        .byte pjump(p_lead + 2)
p_wide  .byte $86, $00
        #phold
p_pad   .byte $81, $00, 120, 8, 120, S(-8)
        .byte pjump(p_pad + 2)
p_half  .byte $88, $00
        #phold

; a warm low-pass for the third chip's pad (the other chips route nothing)
filtertab .byte 0, 0
f_warm  .byte $90, $40, 0, $1c
        #fhold

arptab  .byte 0

; ---------------------------------------------------------------------------
; Order lists, four bars a section: the ground (F | Dm | Bb | C) never
; changes key, so the canon's phrases fit over each other.

bass    .byte PAT(b_ground)
bass_l  .byte PAT(b_ground, 3), PAT(b_walk, 4), PAT(b_ground), PAT(b_walk), PAT(b_ground)
        .byte LOOP, bass_l - bass

canon1  .byte PAT(rest4)
canon1_l .byte PAT(set_lead1), TR(0), PAT(c_long), PAT(c_steps), PAT(c_flow), PAT(c_sing)
        .byte TR(12), PAT(c_long), TR(0), PAT(c_steps), PAT(c_flow)
        .byte PAT(rest4), PAT(c_sing), PAT(rest4)
        .byte LOOP, canon1_l - canon1

canon2  .byte PAT(rest4)
canon2_l .byte PAT(rest4), PAT(set_lead2), PAT(c_long), PAT(c_steps), PAT(c_flow), PAT(c_sing)
        .byte PAT(c_long), PAT(c_steps)
        .byte PAT(rest4), PAT(c_flow), PAT(rest4)
        .byte LOOP, canon2_l - canon2

canon3  .byte PAT(rest4)
canon3_l .byte PAT(rest4, 2), PAT(set_lead3), PAT(c_long), PAT(c_steps), PAT(c_flow), PAT(c_sing)
        .byte PAT(c_long), PAT(c_sing), PAT(c_steps), PAT(rest4)
        .byte LOOP, canon3_l - canon3

drums   .byte PAT(rest4)
drums_l .byte PAT(rest4, 3), PAT(d_soft, 15), PAT(d_roll), PAT(rest4), PAT(d_soft, 3), PAT(d_roll)
        .byte PAT(rest4)
        .byte LOOP, drums_l - drums

shaker  .byte PAT(rest4)
shaker_l .byte PAT(rest4, 3), PAT(s_eighths, 16), PAT(rest4), PAT(s_eighths, 4), PAT(rest4)
        .byte LOOP, shaker_l - shaker

harp    .byte PAT(rest4)
harp_l  .byte PAT(rest4), PAT(h_ground, 8), PAT(rest4)
        .byte LOOP, harp_l - harp

pad1    .byte PAT(p_low)
pad1_l  .byte PAT(p_low, 10)
        .byte LOOP, pad1_l - pad1

pad2    .byte PAT(p_high)
pad2_l  .byte PAT(p_high, 10)
        .byte LOOP, pad2_l - pad2

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar, four bars each.

rest4   .byte L(64), REST, END
set_lead1 .byte LEAD1, END
set_lead2 .byte LEAD2, END
set_lead3 .byte LEAD3, END

b_ground .byte BASS, L(8), F2, C3, D2, A2, As1, F2, C2, G2, END
b_walk  .byte BASS, L(4), F2, A2, C3, A2, D2, F2, A2, F2
        .byte As1, D2, F2, D2, C2, E2, G2, E2, END

p_low   .byte PAD1, L(16), A3, TIE, As3, G3, END
p_high  .byte PAD2, L(16), C4, D4, TIE, E4, END

h_ground .byte HARP, L(2), F3, A3, C4, F4, A4, F4, C4, A3
        .byte D3, F3, A3, D4, F4, D4, A3, F3
        .byte As2, D3, F3, As3, D4, As3, F3, D3
        .byte C3, E3, G3, C4, E4, C4, G3, E3, END

d_soft  .byte KICK, L(6), X, L(2), X, SNARE, L(8), X, END
d_roll  .byte KICK, L(6), X, L(2), X, SNARE, L(2), X, X, L(1), X, X, X, X, END
s_eighths .byte HAT, L(2), X, X, X, X, X, X, X, X, END

; the canon's four phrases, each over one turn of the ground
c_long  .byte L(8), A4, C5, D5, A4, As4, D5, C5, E5, END
c_steps .byte L(4), F5, E5, F5, C5, D5, E5, F5, A5
        .byte G5, F5, D5, F5, E5, G5, C6, G5, END
c_flow  .byte L(2), F4, A4, C5, A4, F5, C5, A4, C5
        .byte D5, F5, A5, F5, D5, A4, F4, A4
        .byte As4, D5, F5, D5, As5, F5, D5, F5
        .byte C5, E5, G5, E5, C6, G5, E5, G5, END
c_sing  .byte L(6), C6, L(2), A5, L(8), F5
        .byte L(6), F5, L(2), E5, L(8), D5
        .byte L(6), D5, L(2), F5, L(8), As5
        .byte L(6), G5, L(2), A5, L(4), G5, E5, END
        .here
