; Iron Lantern: a rock tune in E minor for the 6581.
; The lead is a hard-synced sawtooth: the first voice plays the melody
; silently (its envelope never opens) and the second voice, synced to it,
; sounds at the first voice's pitch while its own frequency sweeps above,
; which moves the formant. Kick, snare and bass share the third voice.
; The header gives no play address: init installs an interrupt handler at
; $0314 that calls the player and ends in the system's interrupt exit.
; Form: intro (4 bars), verse (8), chorus (8), verse (8), chorus (8),
; bridge (4), chorus (8), outro (4); then from the first verse.

        .include "psid.inc"
        .include "notes.inc"
NV = 3
        #psid_header "Iron Lantern", "2026 Wavemoor", $1000, $1000, 0, 1, 1, 0, MODEL_6581

        .logical $1000
init    pha
        lda #<irq
        sta $0314
        lda #>irq
        sta $0315
        pla
        jmp drv_init

; the frame interrupt: play, then leave through the system's exit
irq     jsr drv_play
        jmp $ea31

        .include "driver.inc"

songtab .word song
song    .byte 6, 6, 1, 15, 0
        .word source, lead, rhythm

; ---------------------------------------------------------------------------
; Sounds

X = C4

instruments
SOURCE = I(0)
        #instrument $00, $00, w_silent, 0, 0, 10, $38
SYNC = I(1)
        #instrument $06, $c9, w_sync
SYNC2 = I(2)
        #instrument $2a, $d9, w_sync_slow
BASS = I(3)
        #instrument $08, $98, w_bass, p_bass
KICK = I(4)
        #instrument $08, $00, w_kick, p_half, 0, 0, 0, FL_FIXED
SNARE = I(5)
        #instrument $0a, $00, w_snare, p_half, 0, 0, 0, FL_FIXED

wavetab .byte 0, 0
; sawtooth without gate: the oscillator runs, the envelope stays shut
w_silent .byte $20, 0
        #whold
; synced sawtooth: the note offset sweeps up fast, then swings slowly
w_sync  .byte $23, 12, $23, 14, $23, 16, $23, 18, $23, 20, $23, 22, $23, 24
w_sync_swing
        .byte $23, 25, $23, 25, $23, 24, $23, 24, $23, 23, $23, 23, $23, 22, $23, 22
        .byte $23, 21, $23, 21, $23, 20, $23, 20, $23, 21, $23, 21, $23, 22, $23, 22
        .byte $23, 23, $23, 23, $23, 24, $23, 24
        .byte wjump(w_sync_swing)
w_sync_slow
        .byte $23, 7, $23, 8, $23, 9, $23, 10, $23, 11, $23, 12, $23, 13, $23, 14
        .byte $23, 15, $23, 16, $23, 17, $23, 18, $23, 19
        #whold
w_bass  .byte $41, 0
        #whold
w_kick  .byte $81, $80 | C7, $11, $80 | C4, $11, $80 | G3, $11, $80 | D3
        .byte $11, $80 | A2, $10, $80 | F2
        #whold
w_snare .byte $81, $80 | E7, $41, $80 | E4, $81, $80 | Cs7, $81, $80 | As6
        #whold

pulsetab .byte 0, 0
p_bass  .byte $84, $00, 80, S(-4)
        #phold
p_half  .byte $88, $00
        #phold

filtertab .byte 0, 0

arptab  .byte 0

; ---------------------------------------------------------------------------
; Order lists. The first two voices play the same melody patterns.
; Chords as transposes from E: C -4, D -2, G +3, B -5, Am +5.

melody  .macro
        .byte PAT(l_verse1), PAT(l_verse2), PAT(l_chorus1), PAT(l_chorus2)
        .byte PAT(l_verse1), PAT(l_verse2), PAT(l_chorus1), PAT(l_chorus2)
        .endmacro

source  .byte PAT(set_source), PAT(l_intro)
source_v #melody
        .byte PAT(l_bridge), PAT(l_chorus1), PAT(l_chorus2), PAT(l_outro)
        .byte LOOP, source_v - source

lead    .byte PAT(set_sync), PAT(l_intro)
lead_v  #melody
        .byte PAT(set_sync2), PAT(l_bridge), PAT(set_sync), PAT(l_chorus1), PAT(l_chorus2), PAT(l_outro)
        .byte LOOP, lead_v - lead

verse   .macro
        .byte TR(0), PAT(r_verse, 2), TR(-4), PAT(r_verse), TR(-2), PAT(r_verse)
        .endmacro
chorus  .macro
        .byte TR(3), PAT(r_chorus), TR(-2), PAT(r_chorus), TR(0), PAT(r_chorus), TR(-4), PAT(r_chorus)
        .byte TR(3), PAT(r_chorus), TR(-2), PAT(r_chorus), TR(-4), PAT(r_chorus), TR(-5), PAT(r_fill)
        .endmacro

rhythm  #verse
rhythm_v #verse
        #verse
        #chorus
        #verse
        #verse
        #chorus
        .byte TR(5), PAT(r_half), TR(-4), PAT(r_half), TR(5), PAT(r_half), TR(-5), PAT(r_fill)
        #chorus
        .byte TR(0), PAT(r_verse, 3), PAT(r_end)
        .byte LOOP, rhythm_v - rhythm

; ---------------------------------------------------------------------------
; Patterns, 16 rows to the bar.

set_source .byte SOURCE, END
set_sync   .byte SYNC, END
set_sync2  .byte SYNC2, END

r_verse .byte KICK, L(2), X, BASS, E2, SNARE, X, BASS, E2
        .byte KICK, X, BASS, L(1), E2, E2, SNARE, L(2), X, BASS, E3, END
r_chorus .byte KICK, L(2), X, BASS, E2, SNARE, X, BASS, E3
        .byte KICK, X, BASS, E2, SNARE, X, BASS, E3, END
r_half  .byte KICK, L(4), X, BASS, E2, SNARE, X, BASS, E2, END
r_fill  .byte KICK, L(2), X, BASS, E2, SNARE, X, BASS, E3
        .byte SNARE, L(1), X, X, KICK, X, SNARE, X, X, X, KICK, X, SNARE, X, END
r_end   .byte KICK, L(2), X, BASS, E2, SNARE, X, BASS, E2
        .byte KICK, L(4), X, L(2), SNARE, X, X, END

l_intro .byte L(2), E4, E4, G4, E4, A4, G4, L(4), E4
        .byte L(2), E4, E4, G4, E4, L(4), B4, A4
        .byte C5, L(2), B4, G4, L(8), E4
        .byte L(4), D4, Fs4, A4, D5, END
l_outro .byte L(2), E4, E4, G4, E4, A4, G4, L(4), E4
        .byte L(2), E4, E4, G4, E4, L(4), B4, A4
        .byte C5, L(2), B4, G4, L(8), E4
        .byte L(16), E4, END
l_verse1 .byte L(4), E4, L(2), G4, A4, L(6), B4, L(2), A4
        .byte L(4), G4, E4, D4, E4
        .byte C5, L(2), B4, A4, L(4), G4, E4
        .byte L(8), Fs4, L(4), A4, D5, END
l_verse2 .byte L(4), E5, L(2), D5, B4, L(6), G4, L(2), A4
        .byte L(8), B4, L(4), G4, E4
        .byte C5, E5, G5, E5
        .byte L(8), D5, L(4), Fs5, A5, END
l_chorus1 .byte L(6), B5, L(2), A5, L(8), G5
        .byte L(6), Fs5, L(2), E5, L(8), D5
        .byte L(4), E5, G5, B5, A5
        .byte L(8), G5, E5, END
l_chorus2 .byte L(6), B5, L(2), A5, L(4), G5, B5
        .byte L(6), A5, L(2), Fs5, L(8), D5
        .byte L(4), E5, G5, E5, C5
        .byte L(8), Ds5, L(4), Fs5, B5, END
l_bridge .byte GLIDE, 3, L(16), A5, G5
        .byte L(8), A5, GLIDE, 2, C6
        .byte L(16), B5, END
        .here
