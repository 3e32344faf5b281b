# A transcript of TS_ADS as Y6M_ADS gives it: the vector's type name, the product texts, and the
# emulator's firmware version 1.00 in the option string written back.
string(REPLACE "vector \"Tessel\"" "vector \"Y6/ADPARM\"" expected "${expected}")
string(REPLACE "Tessel RDI driver version 1.00" "Y6 + ADPARM RDI driver version 1.00" expected "${expected}")
string(REPLACE "No Tessel found" "No Y6 + ADPARM found" expected "${expected}")
string(REPLACE "Tessel connect error" "Y6 + ADPARM connect error" expected "${expected}")
string(REPLACE " -WH0105 " " -WH0100 " expected "${expected}")
string(REPLACE "-U\"Dunlin\"" "-U\"Y6/T + POD-LPC2100\"" expected "${expected}")
