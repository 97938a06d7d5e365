; High Tide Signal: a slow, dark piece in D minor for the 8580.
; Bells: the third voice is a ring-modulated triangle whose modulator is the
; second voice, silent, playing the same melody a twelfth higher; the bell
; sounds an octave above the written note. Between the bell sections the
; second voice plays surf (noise swelling through a resonant high-pass that
; sweeps down) and thin high-pass arpeggios, and the third voice a triangle
; lead and Morse-like signal beeps.
; Everything lives at $E000 and above, so the play routine runs with the
; processor port at $35.
; Form: intro (4 bars), bells (8), arpeggios (8), bells (8), surf (4),
; bells an octave up (8), surf (4); then from the first bells.

        .include "psid.inc"
        .include "notes.inc"
NV = 3
        #psid_header "High Tide Signal", "2026 Wavemoor", $e000, $e000, $e003, 1, 1, 0, MODEL_8580

        .logical $e000
        jmp drv_init
        jmp drv_play
        .include "driver.inc"

songtab .word song
song    .byte 8, 8, 1, 15, 0
        .word bass, second, third

; ---------------------------------------------------------------------------
; Sounds

X = C5

instruments
BASS = I(0)
        #instrument $0a, $a9, w_bass, p_bass
MOD = I(1)
        #instrument $00, $00, w_silent, 0, 0, 0, $89
BELL = I(2)
        #instrument $0a, $30, w_bell
SURF = I(3)
        #instrument $b8, $6c, w_surf, 0, f_surf, 0, 0, FL_FILTER | FL_FIXED
ARP = I(4)
        #instrument $02, $84, w_pulse, p_arp, f_thin, 0, 0, FL_FILTER
TRI = I(5)
        #instrument $29, $b9, w_tri, 0, 0, 16, $48
SIGNAL = I(6)
        #instrument $04, $00, w_tri

wavetab .byte 0, 0
w_bass  .byte $41, 0
        #whold
; triangle without gate: the oscillator runs for the ring modulation only
w_silent .byte $10, 0
        #whold
w_bell  .byte $15, 0
        #whold
w_surf  .byte $81, $80 | C5
        #whold
w_pulse .byte $41, 0
        #whold
w_tri   .byte $11, 0
        #whold

pulsetab .byte 0, 0
p_bass  .byte $81, $80, 100, 4, 100, S(-4)
        .byte pjump(p_bass + 2)
p_arp   .byte $84, $00, 60, 12, 60, S(-12)
        .byte pjump(p_arp + 2)

; resonant high-pass: the surf sweeps down from bright to dark
filtertab .byte 0, 0
f_surf  .byte $c0, $d0, 0, $70, 120, S(-6)
        #fhold
f_thin  .byte $c0, $a0, 0, $0c
        #fhold

arptab  .byte 0
MAJ = * - arptab
        .byte 0, 4, 7, 12, $ff
MIN = * - arptab
        .byte 0, 3, 7, 12, $ff

; ---------------------------------------------------------------------------
; Order lists. Chords as transposes from D: Bb -4, F +3, C -2, Gm +5, A -5.

bass_a  .macro
        .byte TR(0), PAT(b_bar), TR(-4), PAT(b_bar), TR(3), PAT(b_bar), TR(-2), PAT(b_bar)
        .byte TR(0), PAT(b_bar), TR(-4), PAT(b_bar), TR(3), PAT(b_bar), TR(-2), PAT(b_bar)
        .endmacro
bass_b  .macro
        .byte TR(5), PAT(b_bar), TR(0), PAT(b_bar), TR(-4), PAT(b_bar), TR(-5), PAT(b_bar)
        .byte TR(5), PAT(b_bar), TR(0), PAT(b_bar), TR(-4), PAT(b_bar), TR(-5), PAT(b_bar)
        .endmacro

bass    .byte TR(0), PAT(b_intro)
bass_l  #bass_a
        #bass_b
        #bass_a
        .byte TR(0), PAT(b_intro)
        #bass_a
        .byte TR(0), PAT(b_intro)
        .byte LOOP, bass_l - bass

arps_b  .macro
        .byte TR(5), PAT(a_min), TR(0), PAT(a_min), TR(8), PAT(a_maj), TR(7), PAT(a_maj)
        .byte TR(5), PAT(a_min), TR(0), PAT(a_min), TR(8), PAT(a_maj), TR(7), PAT(a_maj)
        .endmacro

second  .byte PAT(s_surf, 2)
second_l .byte PAT(set_mod), TR(19), PAT(m_a1), PAT(m_a2)
        #arps_b
        .byte PAT(set_mod), TR(19), PAT(m_a1), PAT(m_a2)
        .byte PAT(s_surf, 2)
        .byte PAT(set_mod), TR(31), PAT(m_a1), PAT(m_a2)
        .byte PAT(s_surf, 2)
        .byte LOOP, second_l - second

third   .byte PAT(t_signal)
third_l .byte PAT(set_bell), TR(0), PAT(m_a1), PAT(m_a2)
        .byte PAT(set_tri), TR(0), PAT(m_b1), PAT(m_b2)
        .byte PAT(set_bell), TR(0), PAT(m_a1), PAT(m_a2)
        .byte PAT(t_signal)
        .byte PAT(set_bell), TR(12), PAT(m_a1), PAT(m_a2)
        .byte PAT(t_signal)
        .byte LOOP, third_l - third

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar.

set_mod  .byte MOD, END
set_bell .byte BELL, END
set_tri  .byte TRI, END

b_intro .byte BASS, L(32), REST, L(16), D2, C2, END
b_bar   .byte BASS, L(12), D2, L(4), A2, END

s_surf  .byte SURF, L(20), X, L(12), REST, END
a_min   .byte ARP, CHORD, MIN, L(2), D3, D3, D3, D3, D3, D3, D3, D3, END
a_maj   .byte ARP, CHORD, MAJ, L(2), D3, D3, D3, D3, D3, D3, D3, D3, END

t_signal .byte SIGNAL, L(32), REST
        .byte L(2), A5, REST, A5, REST, L(8), REST
        .byte L(2), A5, REST, L(6), A5, L(2), REST, L(4), REST, END

; Dm | Bb | F | C | Dm | Bb | F | C  (the bell sounds an octave higher)
m_a1    .byte L(4), D4, F4, L(8), A4
        .byte L(4), F4, D4, L(8), As3
        .byte L(4), C4, F4, A4, C5
        .byte L(12), G4, L(4), E4, END
m_a2    .byte L(4), F4, A4, L(8), D5
        .byte L(4), C5, As4, L(8), F4
        .byte L(4), A4, C5, F5, E5
        .byte L(8), E5, L(4), D5, C5, END
; Gm | Dm | Bb | A | Gm | Dm | Bb | A
m_b1    .byte L(6), As4, L(2), A4, L(8), G4
        .byte L(6), A4, L(2), F4, L(8), D4
        .byte L(4), F4, As4, D5, F5
        .byte L(12), E5, L(4), Cs5, END
m_b2    .byte L(6), D5, L(2), C5, L(8), As4
        .byte L(6), A4, L(2), D5, L(8), F5
        .byte L(4), F5, D5, As4, D5
        .byte L(8), Cs5, E5, END
        .here
