; Twin Beacons: a bright shuffle in G major for two chips (the second at
; $D420). The first chip plays bass, the main lead and the drums; the second
; the chord arpeggios, a second lead (counter-melody, then harmony a third
; or sixth below) and a pad through its own resonant low-pass.
; Form: intro (4 bars), verse (8), chorus (8), verse with counter-melody (8),
; chorus in harmony (8), bridge (8), chorus in harmony (8), outro (4);
; then from the first verse.

        .include "psid.inc"
        .include "notes.inc"
NV = 6
        #psid_header "Twin Beacons", "2026 Wavemoor", $1000, $1000, $1003, 1, 1, 0, MODEL_8580, $42

        .logical $1000
        jmp drv_init
        jmp drv_play
        .include "driver.inc"

songtab .word song
; swung sixteenths: 7 frames, then 5
song    .byte 7, 5, 1, 11, f_pad - filtertab
        .word bass, lead, drums, arps, second, pad

; ---------------------------------------------------------------------------
; Sounds

X = C4

instruments
BASS = I(0)
        #instrument $08, $a8, w_bass, p_bass
LEAD = I(1)
        #instrument $36, $a9, w_pulse, p_lead, 0, 12, $38
SECOND = I(2)
        #instrument $48, $99, w_pulse, p_second, 0, 16, $48
KICK = I(3)
        #instrument $08, $00, w_kick, p_half, 0, 0, 0, FL_FIXED
SNARE = I(4)
        #instrument $0a, $00, w_snare, p_half, 0, 0, 0, FL_FIXED
HAT = I(5)
        #instrument $02, $00, w_hat, 0, 0, 0, 0, FL_FIXED
ARP = I(6)
        #instrument $03, $94, w_pulse, p_arp
PAD = I(7)
        #instrument $a6, $cb, w_saw, 0, 0, 0, 0, FL_FILTER
OPENHAT = I(8)
        #instrument $07, $00, w_hat, 0, 0, 0, 0, FL_FIXED

wavetab .byte 0, 0
w_bass  .byte $41, 12, $41, 0
        #whold
w_pulse .byte $41, 0
        #whold
w_saw   .byte $21, 0
        #whold
w_kick  .byte $81, $80 | C7, $11, $80 | C4, $11, $80 | G3, $11, $80 | D3
        .byte $11, $80 | A2, $10, $80 | F2
        #whold
w_snare .byte $81, $80 | E7, $41, $80 | E4, $81, $80 | Cs7, $81, $80 | As6
        #whold
w_hat   .byte $81, $80 | B7
        #whold

pulsetab .byte 0, 0
p_bass  .byte $82, $80, 60, 8
        #phold
p_lead  .byte $85, $00, 70, 6, 70, S(-6)
        .byte pjump(p_lead + 2)
p_second .byte $83, $00, 90, 5, 90, S(-5)
        .byte pjump(p_second + 2)
p_arp   .byte $84, $00, 40, 20, 40, S(-20)
        .byte pjump(p_arp + 2)
p_half  .byte $88, $00
        #phold

; the pad's low-pass opens and closes slowly
filtertab .byte 0, 0
f_pad   .byte $90, $a0, 0, $10
f_pad_swing
        .byte 120, 3, 120, 3, 120, S(-3), 120, S(-3)
        .byte fjump(f_pad_swing)

arptab  .byte 0
MAJ = * - arptab
        .byte 0, 4, 7, 12, $ff
MIN = * - arptab
        .byte 0, 3, 7, 12, $ff

; ---------------------------------------------------------------------------
; Order lists. Chords as transposes from G.

bass_verse .macro
        .byte TR(0), PAT(b_bar), TR(-3), PAT(b_bar), TR(-7), PAT(b_bar), TR(-5), PAT(b_bar)
        .endmacro
bass_chorus .macro
        .byte TR(-7), PAT(b_bar), TR(-5), PAT(b_bar), TR(4), PAT(b_bar), TR(-3), PAT(b_bar)
        .byte TR(-7), PAT(b_bar), TR(-5), PAT(b_bar), TR(0), PAT(b_bar), PAT(b_bar)
        .endmacro

bass    .byte PAT(b_rest)
        .byte TR(-3), PAT(b_bar), TR(-7), PAT(b_bar), TR(-5), PAT(b_bar)
bass_l  #bass_verse
        #bass_verse
        #bass_chorus
        #bass_verse
        #bass_verse
        #bass_chorus
        .byte TR(2), PAT(b_bar), TR(-5), PAT(b_bar), TR(4), PAT(b_bar), TR(-3), PAT(b_bar)
        .byte TR(2), PAT(b_bar), TR(-5), PAT(b_bar), TR(-7), PAT(b_bar), TR(-5), PAT(b_bar)
        #bass_chorus
        .byte TR(0), PAT(b_bar, 3), PAT(b_end)
        .byte LOOP, bass_l - bass

lead    .byte PAT(rest4)
lead_l  .byte PAT(set_lead), PAT(l_verse1), PAT(l_verse2), PAT(l_chorus1), PAT(l_chorus2)
        .byte PAT(l_verse1), PAT(l_verse2), PAT(l_chorus1), PAT(l_chorus2)
        .byte PAT(l_bridge1), PAT(l_bridge2), PAT(l_chorus1), PAT(l_chorus2)
        .byte PAT(rest4)
        .byte LOOP, lead_l - lead

drums   .byte PAT(d_intro, 3), PAT(d_fill)
drums_l .byte PAT(d_beat, 7), PAT(d_fill)
        .byte PAT(d_beat, 7), PAT(d_fill)
        .byte PAT(d_beat, 7), PAT(d_fill)
        .byte PAT(d_beat, 7), PAT(d_fill)
        .byte PAT(d_half, 7), PAT(d_fill)
        .byte PAT(d_beat, 7), PAT(d_fill)
        .byte PAT(d_intro, 3), PAT(d_fill)
        .byte LOOP, drums_l - drums

arps_verse .macro
        .byte TR(0), PAT(a_maj), TR(-3), PAT(a_min), TR(5), PAT(a_maj), TR(7), PAT(a_maj)
        .endmacro
arps_chorus .macro
        .byte TR(5), PAT(a_maj), TR(7), PAT(a_maj), TR(4), PAT(a_min), TR(-3), PAT(a_min)
        .byte TR(5), PAT(a_maj), TR(7), PAT(a_maj), TR(0), PAT(a_maj), PAT(a_maj)
        .endmacro

arps    #arps_verse
arps_l  #arps_verse
        #arps_verse
        #arps_chorus
        #arps_verse
        #arps_verse
        #arps_chorus
        .byte TR(2), PAT(a_min), TR(7), PAT(a_maj), TR(4), PAT(a_min), TR(-3), PAT(a_maj)
        .byte TR(2), PAT(a_min), TR(7), PAT(a_maj), TR(5), PAT(a_maj), TR(7), PAT(a_maj)
        #arps_chorus
        #arps_verse
        .byte LOOP, arps_l - arps

second  .byte PAT(rest4)
second_l .byte PAT(rest4, 2), PAT(rest4, 2)
        .byte PAT(set_second), PAT(s_counter), PAT(s_harmony1), PAT(s_harmony2)
        .byte PAT(s_bridge), PAT(s_harmony1), PAT(s_harmony2)
        .byte PAT(rest4)
        .byte LOOP, second_l - second

pad     .byte PAT(p_verse)
pad_l   .byte PAT(p_verse, 2), PAT(p_chorus)
        .byte PAT(p_verse, 2), PAT(p_chorus)
        .byte PAT(p_bridge), PAT(p_chorus), PAT(p_verse)
        .byte LOOP, pad_l - pad

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar.

rest4   .byte L(64), REST, END
set_lead   .byte LEAD, END
set_second .byte SECOND, END

b_rest  .byte L(16), REST, END
b_bar   .byte BASS, L(2), G2, G3, D3, G3, G2, G3, D3, G3, END
b_end   .byte BASS, L(2), G2, G3, D3, G3, L(8), G2, END

d_intro .byte KICK, L(2), X, HAT, X, SNARE, X, HAT, X
        .byte KICK, X, HAT, X, SNARE, X, OPENHAT, X, END
d_beat  .byte KICK, L(2), X, HAT, X, SNARE, X, HAT, X
        .byte KICK, X, KICK, X, SNARE, X, HAT, X, END
d_half  .byte KICK, L(4), X, HAT, X, SNARE, X, OPENHAT, X, END
d_fill  .byte KICK, L(2), X, HAT, X, SNARE, X, HAT, X
        .byte SNARE, L(1), X, X, KICK, L(2), X, SNARE, L(1), X, X, L(2), X, END

a_maj   .byte ARP, CHORD, MAJ, L(2), G3, G3, G3, G3, G3, G3, G3, G3, END
a_min   .byte ARP, CHORD, MIN, L(2), G3, G3, G3, G3, G3, G3, G3, G3, END

; pad: one chord tone a bar, in smooth steps
p_verse  .byte PAD, L(16), B3, B3, C4, A3, END
p_chorus .byte PAD, L(16), E4, Fs4, Fs4, G4, G4, Fs4, D4, D4, END
p_bridge .byte PAD, L(16), E4, Fs4, Fs4, Gs4, E4, Fs4, E4, Fs4, END

; G | Em | C | D | G | Em | C | D
l_verse1 .byte L(2), B4, D5, L(4), G5, L(2), Fs5, G5, L(4), D5
        .byte L(6), E5, L(2), D5, L(8), B4
        .byte L(2), C5, E5, L(4), G5, A5, G5
        .byte L(12), Fs5, L(4), D5, END
l_verse2 .byte L(2), B4, D5, L(4), G5, L(2), Fs5, G5, L(4), B5
        .byte L(6), A5, L(2), G5, L(8), E5
        .byte L(4), E5, G5, C6, B5
        .byte L(12), A5, L(4), Fs5, END
; C | D | Bm | Em | C | D | G | G
l_chorus1 .byte L(4), E5, G5, L(6), C6, L(2), B5
        .byte L(6), A5, L(2), Fs5, L(8), D5
        .byte L(4), Fs5, B5, D6, B5
        .byte L(6), G5, L(2), Fs5, L(8), E5, END
l_chorus2 .byte L(4), E5, G5, L(6), C6, L(2), B5
        .byte L(4), A5, B5, C6, A5
        .byte L(16), B5
        .byte L(4), D6, B5, L(8), G5, END
; Am | D | Bm | E | Am | D | C | D
l_bridge1 .byte L(6), C6, L(2), B5, L(8), A5
        .byte L(6), Fs5, L(2), G5, L(8), A5
        .byte L(6), B5, L(2), A5, L(8), Fs5
        .byte L(12), Gs5, L(4), E5, END
l_bridge2 .byte L(4), A5, C6, L(8), E6
        .byte L(6), D6, L(2), C6, L(8), A5
        .byte L(4), G5, E5, C5, E5
        .byte L(8), Fs5, L(4), A5, D6, END

s_counter .byte L(16), D5, B4, L(8), C5, E5, L(16), D5
        .byte D5, E5, L(8), E5, G5, L(16), Fs5, END
s_harmony1 .byte L(4), C5, E5, L(6), G5, L(2), G5
        .byte L(6), Fs5, L(2), D5, L(8), A4
        .byte L(4), D5, Fs5, B5, Fs5
        .byte L(6), E5, L(2), D5, L(8), B4, END
s_harmony2 .byte L(4), C5, E5, L(6), G5, L(2), G5
        .byte L(4), Fs5, G5, A5, Fs5
        .byte L(16), G5
        .byte L(4), B5, G5, L(8), D5, END
s_bridge .byte L(16), E5, D5, D5, E5, E5, Fs5, E5, D5, END
        .here
