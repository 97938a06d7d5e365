; Glass Harbour: synth-pop in A minor at 120 beats a minute, for the 8580.
; Timed by CIA timer A at about 96 frames a second (the speed bit is set and
; init programs $DC04/$DC05), so that the band-pass sweeps over the chord
; arpeggios run smoothly. Kick and snare share the first voice with an
; off-beat bass.
; Form: intro (4 bars), verse (8), chorus (8), verse (8), chorus (8),
; bridge (4), chorus (8), outro (4); then from the first verse.

        .include "psid.inc"
        .include "notes.inc"
NV = 3
HRFRAMES = 4            ; two frames of 50 Hz
; 459 samples of 22 cycles per frame: 96.08 frames a second, and at 12
; frames a row a sixteenth note lasts 0.125 s
CIA_TIMER = 459 * 22
        #psid_header "Glass Harbour", "2026 Wavemoor", $1000, $1000, $1003, 1, 1, 1, MODEL_8580

        .logical $1000
        jmp init
        jmp drv_play

init    pha
        lda #<CIA_TIMER
        sta $dc04
        lda #>CIA_TIMER
        sta $dc05
        pla
        jmp drv_init

        .include "driver.inc"

songtab .word song
song    .byte 12, 12, 2, 15, f_intro - filtertab
        .word bass, lead, arps

; ---------------------------------------------------------------------------
; Sounds

X = C4

instruments
BASS = I(0)
        #instrument $08, $88, w_bass, p_bass
LEAD = I(1)
        #instrument $28, $a9, w_saw, 0, 0, 24, $69
LEADP = I(2)
        #instrument $28, $a9, w_pulse, p_lead, 0, 24, $69
ARP = I(3)
        #instrument $02, $a6, w_pulse, p_arp, 0, 0, 0, FL_FILTER
KICK = I(4)
        #instrument $08, $00, w_kick, p_half, 0, 0, 0, FL_FIXED
SNARE = I(5)
        #instrument $09, $00, w_snare, p_half, 0, 0, 0, FL_FIXED
BRIGHT = I(6)
        #instrument $28, $a9, w_bright, 0, 0, 24, $69

wavetab .byte 0, 0
w_bass  .byte $41, 12, $41, 0
        #whold
w_saw   .byte $21, 0
        #whold
w_pulse .byte $41, 0
        #whold
w_bright .byte $21, 0, $21, 0, $21, 12, $21, 12
        .byte wjump(w_bright)
w_kick  .byte $81, $80 | C7, $81, $80 | C7, $11, $80 | C4, $11, $80 | A3, $11, $80 | F3
        .byte $11, $80 | D3, $11, $80 | B2, $11, $80 | A2, $10, $80 | G2
        #whold
w_snare .byte $81, $80 | E7, $81, $80 | E7, $41, $80 | Ds4, $41, $80 | Cs4, $81, $80 | Cs7
        .byte $81, $80 | B6
        #whold

pulsetab .byte 0, 0
p_bass  .byte $82, $00, 100, 6
        #phold
p_lead  .byte $84, $00, 120, 4, 120, S(-4)
        .byte pjump(p_lead + 2)
p_arp   .byte $82, $00, 100, 10, 100, S(-10)
        .byte pjump(p_arp + 2)
p_half  .byte $88, $00
        #phold

; band-pass with full resonance over the arpeggios: opens through the
; intro, then drifts down and up for ever
filtertab .byte 0, 0
f_intro .byte $a0, $f0, 0, $08
        .byte 120, 1, 120, 1, 120, 1, 120, 1, 120, 1, 120, 1
f_drift .byte 120, S(-1), 120, S(-1), 120, S(-1), 120, S(-1)
        .byte 120, 1, 120, 1, 120, 1, 120, 1
        .byte fjump(f_drift)
; the bridge: a fast resonant swing
f_bridge .byte $a0, $f0, 0, $10
f_swing .byte 60, 12, 60, S(-12)
        .byte fjump(f_swing)

arptab  .byte 0
MAJ = * - arptab
        .byte 0, 4, 7, 12, $ff
MIN = * - arptab
        .byte 0, 3, 7, 12, $ff

; ---------------------------------------------------------------------------
; Order lists, one bar a pattern for bass and arpeggios.
; Chords as transposes from A: F -4, C +3, G -2, Em -5, Dm +5 / -7, E -5.

verse   .macro min, maj
        .byte TR(0), PAT(\min), TR(-4), PAT(\maj), TR(3), PAT(\maj), TR(-2), PAT(\maj)
        .endmacro
chorus  .macro min, maj, last
        .byte TR(-4), PAT(\maj), TR(-2), PAT(\maj), TR(-5), PAT(\min), TR(0), PAT(\min)
        .byte TR(-4), PAT(\maj), TR(-2), PAT(\maj), TR(3), PAT(\maj), PAT(\last)
        .endmacro

bass    .byte PAT(rest4)
bass_v  #verse db, db
        #verse db, db
        #chorus db, db, db_fill
        #verse db, db
        #verse db, db
        #chorus db, db, db_fill
        .byte TR(-7), PAT(db), TR(0), PAT(db), TR(-7), PAT(db), TR(-5), PAT(db_fill)
        #chorus db, db, db
        #verse dk, dk
        .byte LOOP, bass_v - bass

lead    .byte PAT(rest4)
lead_v  .byte PAT(set_lead), PAT(l_v1), PAT(l_v2), PAT(l_c1), PAT(l_c2)
        .byte PAT(set_leadp), PAT(l_v1), PAT(l_v2b), PAT(l_c1), PAT(l_c2)
        .byte PAT(rest4)
        .byte PAT(set_bright), PAT(l_c1), PAT(l_c2)
        .byte PAT(rest4)
        .byte LOOP, lead_v - lead

arps    #verse a_min, a_maj
arps_v  #verse a_min, a_maj
        #verse a_min, a_maj
        #chorus a_min, a_maj, a_maj
        #verse a_min, a_maj
        #verse a_min, a_maj
        #chorus a_min, a_maj, a_maj
        .byte TR(5), PAT(a_minf), TR(0), PAT(a_min), TR(5), PAT(a_min), TR(-5), PAT(a_majr)
        #chorus a_min, a_maj, a_maj
        #verse a_min, a_maj
        .byte LOOP, arps_v - arps

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar.

rest4   .byte L(64), REST, END
set_lead   .byte LEAD, END
set_leadp  .byte LEADP, END
set_bright .byte BRIGHT, END

db      .byte KICK, L(2), X, BASS, A2, SNARE, X, BASS, A3
        .byte KICK, X, BASS, A2, SNARE, X, BASS, A3, END
db_fill .byte KICK, L(2), X, BASS, A2, SNARE, X, BASS, A3
        .byte KICK, X, SNARE, L(1), X, X, L(2), X, L(1), X, X, END
dk      .byte KICK, L(2), X, BASS, A2, REST, BASS, A3
        .byte KICK, X, BASS, A2, REST, BASS, A3, END

a_min   .byte ARP, CHORD, MIN, L(2), A3, A3, A3, A3, A3, A3, A3, A3, END
a_maj   .byte ARP, CHORD, MAJ, L(2), A3, A3, A3, A3, A3, A3, A3, A3, END
a_minf  .byte ARP, FILTER, f_bridge - filtertab, CHORD, MIN, L(2), A3, A3, A3, A3, A3, A3, A3, A3, END
a_majr  .byte ARP, CHORD, MAJ, L(2), A3, A3, A3, A3, A3, A3, A3, FILTER, f_intro - filtertab, A3, END

l_v1    .byte L(2), A4, C5, L(4), E5, L(2), D5, C5, L(4), D5
        .byte L(6), C5, L(2), A4, L(8), F4
        .byte L(2), G4, C5, L(4), E5, G5, E5
        .byte L(12), D5, L(4), B4, END
l_v2    .byte L(2), A4, C5, L(4), E5, L(2), D5, C5, L(4), E5
        .byte L(6), F5, L(2), E5, L(8), C5
        .byte L(4), E5, D5, C5, E5
        .byte L(8), D5, L(4), B4, D5, END
l_v2b   .byte L(2), A4, C5, L(4), E5, L(2), D5, C5, L(4), E5
        .byte L(6), F5, L(2), E5, L(8), C5
        .byte L(4), E5, D5, C5, GLIDE, 3, G5
        .byte L(8), D5, L(4), B4, D5, END
l_c1    .byte L(6), A5, L(2), G5, L(4), F5, E5
        .byte L(6), G5, L(2), F5, L(8), D5
        .byte L(4), E5, G5, L(6), B5, L(2), A5
        .byte L(12), A5, L(4), E5, END
l_c2    .byte L(6), A5, L(2), G5, L(4), F5, A5
        .byte L(6), B5, L(2), A5, L(4), G5, D5
        .byte L(4), E5, G5, L(8), C6
        .byte L(12), C6, L(4), REST, END
        .here
