# The TS_LPC950 column: no cells yet (RC_HOST unset leaves the column out).
