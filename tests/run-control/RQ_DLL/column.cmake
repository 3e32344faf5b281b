# The RQ_DLL column: no cells yet (RC_HOST unset leaves the column out).
