include $(sort $(wildcard $(BR2_EXTERNAL_TESKEL_PATH)/package/*/*.mk))
