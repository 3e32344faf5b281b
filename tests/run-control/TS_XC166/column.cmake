# The TS_XC166 column: no cells yet (RC_HOST unset leaves the column out).
