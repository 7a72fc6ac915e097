"FI=D", LA=E ,EX=@
; a comment, with commas
BA=07, US=14
fc=219
END
US=03
