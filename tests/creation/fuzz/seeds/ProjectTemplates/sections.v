// {{PROJECT_NAME}} on {{BOARD_NAME}}
{{#HAS_UART}}
uart
{{/HAS_UART}}
{{^HAS_UART}}
no uart
{{/HAS_UART}}
led [{{LED_MSB}}:0] {{#HAS_BUTTONS}}{{BUTTON_PORTS}}
{{#UNCLOSED}}
