FI=C
LA=J
EX=@
