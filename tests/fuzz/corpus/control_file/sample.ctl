; SPACETAB.CTL - a sample control file for spt.
; Copy it into the directory you run spt from (any spelling of the name will do: spacetab.ctl
; works too) or into the folder that the SPACETAB variable names. See docs/control-file.md.
;
; How spt reads this file:
; - Every line is one item. A line that starts with a semicolon is a comment.
; - Never put a comma in a comment: a comma ends an item and what follows it is read as a
;   new one. (Commas may separate items on one line: BA=01; US=14 could be BA=01 then US=14
;   written with a comma between them.)
; - An item is a two-letter keyword (upper or lower case) and its value. The value is read
;   from the END of the item: a number from its last 1 2 or 3 characters (as many digits as
;   the keyword takes) and a letter from its last character. Write every digit: BA=07 not
;   BA=7 (whose last two characters are "=7" and read 0).
; - Anything outside a keyword's range is replaced by its default. An unknown keyword is
;   ignored. When a keyword comes twice the later item wins.
; - spt warns when the file holds fewer than five items. FI and LA and EX are required.
;
; Colour numbers: 0 black  1 blue  2 green  3 cyan  4 red  5 magenta  6 brown  7 light grey
;   8 dark grey  9 light blue  10 light green  11 light cyan  12 light red  13 light magenta
;   14 yellow  15 white. Add 16 to a foreground colour to make it blink.

; ---- The drives ------------------------------------------------------------------------------
; FI - first drive of the range spt reports when you run it without naming a drive (a letter).
FI=C
; LA - last drive of the range. At most six drives: a later letter is cut back to FI plus 5.
;      A range of one drive only (LA the same as FI) reports the current drive instead.
;      Drives come from SPACETAB_DRIVES or the mount table: C: holds / and D: onward the
;      other file systems. A letter without a drive shows "Invalid Drive".
LA=D
; EX - a drive of the range to leave out (a letter). @ leaves none out. Default @.
EX=@

; ---- Colours (two digits each) ---------------------------------------------------------------
; BA - background of the screen and the windows and the clock: 0 to 15 (8 to 15 show as 0
;      to 7). Default 00.
BA=01
; US - colour of ordinary text and of the clock: 1 to 31. Default 07.
US=14
; FR - table headings and the free part of the bars and the system window's title: 1 to 31.
;      Default 15.
FR=15
; WA - highlighted figures and messages and the banner: 1 to 31. Default 31 (blinking white).
WA=12
; CO - window frames and the last cell of each free-space bar: 1 to 15. Default 07.
CO=11

; ---- The look of the windows and the bars -------------------------------------------------
; BO - border style of the three windows (one digit): 0 none (blanks)  1 single line
;      2 double line  3 double sides  4 double top and bottom  5 solid blocks. Default 1
;      when there is no control file at all; 0 when this file holds no BO item.
BO=2
; FC - character code (three digits) of the free part of the bars: 1 to 254. Default 219
;      (a full block).
FC=219
; UC - character code (three digits) of the used part of the bars: 1 to 254. Default 178
;      (a dark shade).
UC=177

; ---- Timing and the exit ---------------------------------------------------------------------
; DE - timer ticks (two digits; one tick is about 55 ms) to wait after the usage line and
;      between two steps of the scrolling banner: 1 to 99. Default 04.
DE=04
; SC - effect when spt ends (one digit): 1 split  2 wipe  3 dissolve  anything else none.
;      Default 0.
SC=0

; ---- Probes (Y to run) -----------------------------------------------------------------------
; MO - Y looks for a mouse driver for the system panel. Anything else does not. Default no.
MO=N
; SP - Y runs the processor speed test for the system panel. Anything else does not.
SP=N

; EN (or END) ends the file: nothing after it is read.
END
This line is never read.
