{"algorithm":"ed25519","keyId":"f2ddc919f5cf47a9","signature":"dn4vnmNfzJdiBjOnJB55Fex0UxP6n8Ty980Q33HimHyZwAiUGkj6pfHwGfFi7947piNjrnsm/idfwON3Qq9GBA=="}
