# The TS_XC800 column: no cells yet (RC_HOST unset leaves the column out).
