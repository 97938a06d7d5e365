; Peat Fire Reel: a fast reel in A dorian for the 8580.
; The tune goes round three times, AABB each: first a pulse whistle over
; bass and a light drum, then a pulse+sawtooth fiddle with chord arpeggios
; between kick and snare, then everything a tone higher with a pulse+triangle
; flute and triangle+sawtooth arpeggios. Then again from the second round.
; Eight rows to the bar (one row = one eighth note).

        .include "psid.inc"
        .include "notes.inc"
NV = 3
        #psid_header "Peat Fire Reel", "2026 Wavemoor", $1000, $1000, $1003, 1, 1, 0, MODEL_8580

        .logical $1000
        jmp drv_init
        jmp drv_play
        .include "driver.inc"

songtab .word song
song    .byte 6, 6, 1, 15, f_bass - filtertab
        .word bass, lead, drums

; ---------------------------------------------------------------------------
; Sounds

X = C4                  ; pitch of a drum hit: the drums set their own

instruments
BASS = I(0)
        #instrument $08, $a8, w_pulse, p_bass, f_bass, 0, 0, FL_FILTER
WHISTLE = I(1)
        #instrument $04, $a6, w_pulse, p_whistle, 0, 10, $38
FIDDLE = I(2)
        #instrument $06, $b8, w_fiddle, p_fiddle, 0, 8, $38
FLUTE = I(3)
        #instrument $08, $c8, w_flute, p_fiddle, 0, 12, $28
KICK = I(4)
        #instrument $08, $00, w_kick, p_half, 0, 0, 0, FL_FIXED
SNARE = I(5)
        #instrument $0a, $00, w_snare, p_half, 0, 0, 0, FL_FIXED
HAT = I(6)
        #instrument $03, $00, w_hat, 0, 0, 0, 0, FL_FIXED
ARP = I(7)
        #instrument $03, $a4, w_pulse, p_arp
ARP2 = I(8)
        #instrument $03, $a4, w_trisaw

wavetab .byte 0, 0
w_pulse .byte $41, 0
        #whold
w_fiddle .byte $71, 0, $61, 0
        #whold
w_flute .byte $51, 0
        #whold
w_trisaw .byte $31, 0
        #whold
w_kick  .byte $81, $80 | C7, $11, $80 | C4, $11, $80 | G3, $11, $80 | D3
        .byte $11, $80 | A2, $10, $80 | F2
        #whold
w_snare .byte $81, $80 | E7, $41, $80 | E4, $81, $80 | Cs7, $81, $80 | As6
        #whold
w_hat   .byte $81, $80 | As7
        #whold

pulsetab .byte 0, 0
p_bass  .byte $83, $00, 40, 12
        #phold
p_whistle .byte $86, $00, 60, S(-8), 60, 8
        .byte pjump(p_whistle + 2)
p_fiddle .byte $88, $00, 50, 10, 50, S(-10)
        .byte pjump(p_fiddle + 2)
p_half  .byte $88, $00
        #phold
p_arp   .byte $83, $00, 30, 16, 30, S(-16)
        .byte pjump(p_arp + 2)

filtertab .byte 0, 0
f_bass  .byte $90, $a0, 0, $38, 20, S(-6)
        #fhold

arptab  .byte 0
MAJ = * - arptab
        .byte 0, 4, 7, $ff
MIN = * - arptab
        .byte 0, 3, 7, $ff

; ---------------------------------------------------------------------------
; Order lists: intro (2 bars), three rounds of AABB, the last a tone up.

bass    .byte TR(0), PAT(b_intro)
bass_r2 .byte TR(0), PAT(b_a, 2), PAT(b_b, 2)
        .byte PAT(b_a, 2), PAT(b_b, 2)
        .byte TR(2), PAT(b_a, 2), PAT(b_b, 2)
        .byte LOOP, bass_r2 - bass

lead    .byte PAT(l_rest)
        .byte TR(0), PAT(set_whistle), PAT(l_a1), PAT(l_a2), PAT(l_a1), PAT(l_a3)
        .byte PAT(l_b1), PAT(l_b2), PAT(l_b1), PAT(l_b3)
lead_r2 .byte TR(0), PAT(set_fiddle), PAT(l_a1), PAT(l_a2), PAT(l_a1), PAT(l_a3)
        .byte PAT(l_b1), PAT(l_b2), PAT(l_b1), PAT(l_b3)
        .byte TR(14), PAT(set_flute), PAT(l_a1), PAT(l_a2), PAT(l_a1), PAT(l_a3)
        .byte PAT(l_b1), PAT(l_b2), PAT(l_b1), PAT(l_b3)
        .byte LOOP, lead_r2 - lead

drums   .byte PAT(d_intro)
        .byte PAT(d_light, 32)
drums_r2 .byte TR(0), PAT(d_a, 2), PAT(d_b, 2)
        .byte TR(2), PAT(d_a2, 2), PAT(d_b2, 2)
        .byte LOOP, drums_r2 - drums

; ---------------------------------------------------------------------------
; Patterns

set_whistle .byte WHISTLE, END
set_fiddle  .byte FIDDLE, END
set_flute   .byte FLUTE, END

b_intro .byte BASS, L(2), A2, E3, A2, E3, A2, E3, G2, B2, END
; A part: Am | G | Am | Em G | Am | G | Am Em | Am
b_a     .byte BASS, L(2), A2, E3, A2, E3,  G2, D3, G2, D3,  A2, E3, A2, E3,  E2, B2, G2, D3
        .byte A2, E3, A2, E3,  G2, D3, G2, D3,  A2, E3, E2, B2,  A2, E3, A2, E3, END
; B part: C | G | Am | Em | C | G | Am Em | Am
b_b     .byte BASS, L(2), C3, G3, C3, G3,  G2, D3, G2, D3,  A2, E3, A2, E3,  E2, B2, E2, B2
        .byte C3, G3, C3, G3,  G2, D3, G2, D3,  A2, E3, E2, B2,  A2, E3, A2, E3, END

l_rest  .byte L(16), REST, END
l_a1    .byte L(1), A4, E5, E5, D5, E5, A5, G5, E5
        .byte D5, B4, G4, B4, D5, G5, E5, D5
        .byte E5, A4, A4, G4, A4, B4, C5, D5
        .byte E5, D5, B4, G4, B4, A4, G4, B4, END
l_a2    .byte L(1), A4, E5, E5, D5, E5, A5, G5, E5
        .byte D5, B4, G4, B4, D5, G5, B5, G5
        .byte A5, G5, E5, D5, B4, G4, E4, G4
        .byte L(2), A4, E4, L(4), A4, END
l_a3    .byte L(1), A4, E5, E5, D5, E5, A5, G5, E5
        .byte D5, B4, G4, B4, D5, G5, B5, D6
        .byte E6, D6, B5, A5, G5, E5, D5, B4
        .byte L(2), A4, G4, A4, B4, END
l_b1    .byte L(1), C5, E5, G5, E5, C5, E5, G5, GLIDE, 2, C6
        .byte B5, G5, D5, G5, B5, D6, B5, G5
        .byte A5, E5, C5, E5, A5, B5, C6, A5
        .byte G5, E5, D5, B4, G4, B4, D5, B4, END
l_b2    .byte L(1), C5, E5, G5, E5, C5, E5, G5, C6
        .byte B5, G5, D5, B4, G4, A4, B4, D5
        .byte E5, A5, G5, E5, D5, B4, G4, B4
        .byte L(2), A4, E4, A4, B4, END
l_b3    .byte L(1), C5, E5, G5, E5, C5, E5, G5, C6
        .byte B5, G5, D5, B4, G4, A4, B4, D5
        .byte E5, A5, G5, E5, D5, B4, G4, B4
        .byte L(2), A4, E4, L(4), A4, END

d_intro .byte KICK, L(2), X, HAT, X, SNARE, X, HAT, X
        .byte KICK, X, HAT, X, SNARE, L(1), X, X, X, X, END
d_light .byte KICK, L(2), X, HAT, X, X, X, END
; kick, chord, snare, chord in every bar; the chords follow the bass
arpbar  .macro ins, root, chord
        .byte KICK, L(1), X, \ins, CHORD, \chord, L(3), \root
        .byte SNARE, L(1), X, \ins, L(3), \root
        .endmacro
arphalf .macro ins, root, chord, drum=KICK
        .byte \drum, L(1), X, \ins, CHORD, \chord, L(3), \root
        .endmacro
; A part: Am | G | Am | Em G | Am | G | Am Em | Am
drums_a .macro ins
        #arpbar \ins, A3, MIN
        #arpbar \ins, G3, MAJ
        #arpbar \ins, A3, MIN
        #arphalf \ins, E3, MIN
        #arphalf \ins, G3, MAJ, SNARE
        #arpbar \ins, A3, MIN
        #arpbar \ins, G3, MAJ
        #arphalf \ins, A3, MIN
        #arphalf \ins, E3, MIN, SNARE
        #arpbar \ins, A3, MIN
        .byte END
        .endmacro
; B part: C | G | Am | Em | C | G | Am Em | Am
drums_b .macro ins
        #arpbar \ins, C4, MAJ
        #arpbar \ins, G3, MAJ
        #arpbar \ins, A3, MIN
        #arpbar \ins, E3, MIN
        #arpbar \ins, C4, MAJ
        #arpbar \ins, G3, MAJ
        #arphalf \ins, A3, MIN
        #arphalf \ins, E3, MIN, SNARE
        #arpbar \ins, A3, MIN
        .byte END
        .endmacro
d_a     #drums_a ARP
d_b     #drums_b ARP
d_a2    #drums_a ARP2
d_b2    #drums_b ARP2
        .here
