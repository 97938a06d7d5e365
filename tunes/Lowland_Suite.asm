; Lowland Suite: three short pieces for the 6581, one subtune each.
;   1  March in B-flat major, fife over oom-pah bass and snare
;   2  Lullaby in C major, a slow waltz with a triangle harp
;   3  Jig in D major, 6/8; timed by CIA timer A (its speed bit is set and
;      init programs $DC04/$DC05 for this subtune only)

        .include "psid.inc"
        .include "notes.inc"
NV = 3
; the jig: 740 samples of 22 cycles a frame, 59.6 frames a second; ten
; frames an eighth note
JIG_TIMER = 740 * 22
        #psid_header "Lowland Suite", "2026 Wavemoor", $1000, $1000, $1003, 3, 1, %100, MODEL_6581

        .logical $1000
        jmp init
        jmp drv_play

init    cmp #2
        bne +
        pha
        lda #<JIG_TIMER
        sta $dc04
        lda #>JIG_TIMER
        sta $dc05
        pla
+       jmp drv_init

        .include "driver.inc"

songtab .word march, lullaby, jig
march   .byte 6, 6, 1, 15, 0
        .word m_bass, m_lead, m_drums
lullaby .byte 14, 14, 1, 15, f_soft - filtertab
        .word u_bass, u_lead, u_harp
jig     .byte 10, 10, 1, 15, 0
        .word j_bass, j_lead, j_drums

; ---------------------------------------------------------------------------
; Sounds

X = C4

instruments
BASS = I(0)
        #instrument $08, $a8, w_pulse, p_bass
FIFE = I(1)
        #instrument $04, $a8, w_pulse, p_narrow, 0, 12, $38
KICK = I(2)
        #instrument $08, $00, w_kick, p_half, 0, 0, 0, FL_FIXED
SNARE = I(3)
        #instrument $09, $00, w_snare, p_half, 0, 0, 0, FL_FIXED
HAT = I(4)
        #instrument $02, $00, w_hat, 0, 0, 0, 0, FL_FIXED
HARP = I(5)
        #instrument $0a, $00, w_tri
LULL = I(6)
        #instrument $59, $b9, w_tri, 0, 0, 20, $48
LULLP = I(7)
        #instrument $59, $a9, w_pulse, p_wide, 0, 20, $48, FL_FILTER
SOFTBASS = I(8)
        #instrument $0a, $a9, w_tri
JIG1 = I(9)
        #instrument $04, $97, w_pulse, p_jig, 0, 10, $38
JIG2 = I(10)
        #instrument $04, $a7, w_pulsesaw, p_wide, 0, 10, $38

wavetab .byte 0, 0
w_pulse .byte $41, 0
        #whold
w_pulsesaw .byte $41, 0, $61, 0
        #whold
w_tri   .byte $11, 0
        #whold
w_kick  .byte $81, $80 | C7, $11, $80 | C4, $11, $80 | G3, $11, $80 | D3
        .byte $11, $80 | A2, $10, $80 | F2
        #whold
w_snare .byte $81, $80 | E7, $41, $80 | E4, $81, $80 | Cs7, $81, $80 | As6
        #whold
w_hat   .byte $81, $80 | B7
        #whold

pulsetab .byte 0, 0
p_bass  .byte $84, $00, 60, S(-4)
        #phold
p_narrow .byte $81, $c0, 80, 2, 80, S(-2)
        .byte pjump(p_narrow + 2)
p_wide  .byte $86, $00, 100, 4, 100, S(-4)
        .byte pjump(p_wide + 2)
p_jig   .byte $83, $00, 50, 8, 50, S(-8)
        .byte pjump(p_jig + 2)
p_half  .byte $88, $00
        #phold

; a gentle low-pass that takes the edge off the lullaby's pulse
filtertab .byte 0, 0
f_soft  .byte $90, $40, 0, $24
        #fhold

arptab  .byte 0

; ---------------------------------------------------------------------------
; 1  March: drum roll (1 bar), A (8), A an octave up (8), B (8), A (8);
; then from the first A. 16 rows to the bar.
; Chords as transposes from B-flat: F -5, Eb +5, Gm -3, D -8, C +2.

mb_a    .macro
        .byte TR(0), PAT(mb_bar), TR(-5), PAT(mb_bar), TR(0), PAT(mb_bar), TR(5), PAT(mb_half)
        .byte TR(-5), PAT(mb_half), TR(0), PAT(mb_bar), TR(5), PAT(mb_bar), TR(-5), PAT(mb_bar)
        .byte TR(0), PAT(mb_bar)
        .endmacro
m_bass  .byte PAT(rest1)
m_bass_l #mb_a
        #mb_a
        .byte TR(-3), PAT(mb_bar), TR(-8), PAT(mb_bar), TR(-3), PAT(mb_bar), TR(2), PAT(mb_half)
        .byte TR(-5), PAT(mb_half), TR(5), PAT(mb_bar), TR(0), PAT(mb_bar), TR(2), PAT(mb_bar)
        .byte TR(-5), PAT(mb_bar)
        #mb_a
        .byte LOOP, m_bass_l - m_bass

m_lead  .byte PAT(rest1)
m_lead_l .byte PAT(set_fife), TR(0), PAT(ml_a1), PAT(ml_a2), TR(12), PAT(ml_a1), PAT(ml_a2)
        .byte TR(0), PAT(ml_b1), PAT(ml_b2), PAT(ml_a1), PAT(ml_a2)
        .byte LOOP, m_lead_l - m_lead

m_drums .byte PAT(md_roll)
m_drums_l .byte PAT(md_beat, 7), PAT(md_fill), PAT(md_beat, 7), PAT(md_fill)
        .byte PAT(md_beat, 7), PAT(md_fill), PAT(md_beat, 7), PAT(md_roll)
        .byte LOOP, m_drums_l - m_drums

rest1   .byte L(16), REST, END
set_fife .byte FIFE, END
mb_bar  .byte BASS, L(4), As2, F2, As2, F2, END
mb_half .byte BASS, L(4), As2, F2, END

md_beat .byte KICK, L(4), X, SNARE, L(2), X, L(1), X, X, KICK, L(4), X, SNARE, X, END
md_fill .byte KICK, L(4), X, SNARE, L(1), X, X, X, X, L(2), X, X, L(1), X, X, X, X, END
md_roll .byte SNARE, L(1), X, X, X, X, X, X, X, X, X, X, X, X, L(2), X, KICK, X, END

; Bb | F | Bb | Eb F | Bb | Eb | F | Bb
ml_a1   .byte L(3), F4, L(1), F4, L(4), As4, D5, F5
        .byte L(3), Ds5, L(1), D5, L(4), C5, A4, F4
        .byte L(3), D5, L(1), C5, L(4), As4, F5, D5
        .byte L(4), Ds5, G5, F5, A4, END
ml_a2   .byte L(3), As4, L(1), C5, L(4), D5, As4, D5
        .byte L(6), G5, L(2), F5, L(4), Ds5, G5
        .byte L(3), F5, L(1), Ds5, L(4), D5, C5, A4
        .byte L(12), As4, L(4), REST, END
; Gm | D | Gm | C F | Eb | Bb | C7 | F
ml_b1   .byte L(6), D5, L(2), As4, L(8), G4
        .byte L(4), Fs4, A4, L(8), D5
        .byte L(6), G5, L(2), F5, L(4), D5, As4
        .byte C5, E5, F5, C5, END
ml_b2   .byte L(6), Ds5, L(2), G5, L(8), As5
        .byte L(4), As5, F5, L(8), D5
        .byte L(4), E5, G5, As5, G5
        .byte L(8), A5, L(4), F5, C5, END

; ---------------------------------------------------------------------------
; 2  Lullaby in 3/4: intro (2 bars), A (8), A with a pulse (8), B (8),
; A (8), ending (2); then from the first A. Six rows (eighths) to the bar.

u_bass  .byte PAT(ub_intro)
u_bass_l .byte PAT(ub_a, 2), PAT(ub_b), PAT(ub_a), PAT(ub_end)
        .byte LOOP, u_bass_l - u_bass
u_lead  .byte PAT(rest2)
u_lead_l .byte PAT(set_lull), PAT(ul_a), PAT(set_lullp), PAT(ul_a)
        .byte PAT(set_lull), PAT(ul_b), PAT(ul_a), PAT(rest2)
        .byte LOOP, u_lead_l - u_lead
u_harp  .byte PAT(uh_intro)
u_harp_l .byte PAT(uh_a, 2), PAT(uh_b), PAT(uh_a), PAT(uh_end)
        .byte LOOP, u_harp_l - u_harp

rest2    .byte L(12), REST, END
set_lull .byte LULL, END
set_lullp .byte LULLP, END

; C | Am | F | G | C | Am | Dm G | C
ub_intro .byte SOFTBASS, L(6), C3, G2, END
ub_a    .byte SOFTBASS, L(6), C3, A2, F2, G2, C3, A2, L(4), D3, L(2), G2, L(6), C3, END
; F | C | F | G | Em | Am | Dm | G
ub_b    .byte SOFTBASS, L(6), F2, C3, F2, G2, E2, A2, D3, G2, END
ub_end  .byte SOFTBASS, L(12), C3, END

uh_intro .byte HARP, L(1), E4, G4, C5, G4, E4, G4, B3, D4, G4, D4, B3, D4, END
uh_a    .byte HARP, L(1), E4, G4, C5, G4, E4, G4,  C4, E4, A4, E4, C4, E4
        .byte A3, C4, F4, C4, A3, C4,  B3, D4, G4, D4, B3, D4
        .byte E4, G4, C5, G4, E4, G4,  C4, E4, A4, E4, C4, E4
        .byte F4, A4, D5, A4, B3, D4,  E4, G4, C5, G4, E4, G4, END
uh_b    .byte HARP, L(1), A4, C5, F5, C5, A4, C5,  E4, G4, C5, G4, E4, G4
        .byte A4, C5, F5, C5, A4, C5,  B3, D4, G4, D4, B3, D4
        .byte G4, B4, E5, B4, G4, B4,  C4, E4, A4, E4, C4, E4
        .byte F4, A4, D5, A4, F4, A4,  B3, D4, G4, D4, B3, D4, END
uh_end  .byte HARP, L(1), E4, G4, C5, G4, E4, G4, L(6), C5, END

ul_a    .byte L(4), E5, L(2), C5,  L(4), A4, L(2), C5
        .byte L(4), F5, L(1), E5, D5,  L(6), D5
        .byte L(4), E5, L(2), G5,  L(4), A5, L(1), G5, E5
        .byte L(2), F5, D5, B4,  L(6), C5, END
ul_b    .byte L(4), A5, L(2), G5,  L(4), E5, L(2), C5
        .byte F5, A5, C6,  L(4), B5, L(2), G5
        .byte L(4), G5, L(2), E5,  L(4), C6, L(2), A5
        .byte F5, E5, D5,  L(4), D5, L(2), B4, END

; ---------------------------------------------------------------------------
; 3  Jig in 6/8: drums and bass (2 bars), then AABB twice, the second
; time on a pulse+sawtooth; then again. Six rows (eighths) to the bar.

j_bass  .byte PAT(jb_intro)
j_bass_l .byte PAT(jb_a, 2), PAT(jb_b, 2), PAT(jb_a, 2), PAT(jb_b, 2)
        .byte LOOP, j_bass_l - j_bass
j_lead  .byte PAT(rest2)
j_lead_l .byte PAT(set_jig1), PAT(jl_a, 2), PAT(jl_b, 2)
        .byte PAT(set_jig2), PAT(jl_a, 2), PAT(jl_b, 2)
        .byte LOOP, j_lead_l - j_lead
j_drums .byte PAT(jd_bar, 2)
j_drums_l .byte PAT(jd_bar, 7), PAT(jd_fill)
        .byte LOOP, j_drums_l - j_drums

set_jig1 .byte JIG1, END
set_jig2 .byte JIG2, END

jb_intro .byte BASS, L(3), D3, A2, D3, A2, END
; D | D | C | C | D | D | G A | D
jb_a    .byte BASS, L(3), D3, A2, D3, A2, C3, G2, C3, G2
        .byte D3, A2, D3, A2, G2, A2, D3, A2, END
; G | G | D | D | G | Em | A | D
jb_b    .byte BASS, L(3), G2, D3, G2, D3, D3, A2, D3, A2
        .byte G2, D3, E2, B2, A2, E3, D3, A2, END

jd_bar  .byte KICK, L(1), X, HAT, X, X, SNARE, X, HAT, X, X, END
jd_fill .byte KICK, L(1), X, HAT, X, SNARE, X, X, X, X, END

jl_a    .byte L(1), Fs5, D5, A4, D5, Fs5, A5
        .byte G5, Fs5, E5, Fs5, D5, A4
        .byte G4, C5, E5, G5, E5, C5
        .byte E5, D5, C5, L(3), G4
        .byte L(1), Fs5, D5, A4, D5, Fs5, A5
        .byte B5, A5, Fs5, A5, Fs5, D5
        .byte D5, B4, G4, E5, Cs5, A4
        .byte L(2), D5, L(1), A4, L(3), D5, END
jl_b    .byte L(2), B5, L(1), A5, L(2), G5, L(1), D5
        .byte B4, D5, G5, B5, G5, D5
        .byte L(2), A5, L(1), Fs5, L(2), D5, L(1), Fs5
        .byte A5, Fs5, D5, A4, D5, Fs5
        .byte L(2), G5, L(1), Fs5, L(2), E5, L(1), D5
        .byte E5, G5, B5, G5, E5, B4
        .byte Cs5, E5, A5, G5, E5, Cs5
        .byte L(3), D5, A4, END
        .here
