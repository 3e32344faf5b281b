# The Y6M_ADS column: no cells yet (RC_HOST unset leaves the column out).
